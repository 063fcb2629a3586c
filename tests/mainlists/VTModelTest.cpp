// The list model's node positions: what a node reports as its row, and the
// walk in depth-first order, after moves and removals in long lists.
#include "mainlists/VTModel.h"

#include <gtest/gtest.h>

namespace {

struct NamedNode : TVTNode {
    explicit NamedNode(int n) : name(n) {}
    int name;
};

class NamedModel : public TVTModel {
public:
    NamedModel() : TVTModel(1) {}
    static int NameOf(const TVTNode *n) { return static_cast<const NamedNode *>(n)->name; }
    TVTNode *Add(TVTNode *parent, int name) { return AddChild(parent, std::make_unique<NamedNode>(name)); }

protected:
    QString CellText(const TVTNode *n, int) const override { return QString::number(NameOf(n)); }
    int CellImage(const TVTNode *, int) const override { return -1; }
};

// Every node's Index and model row against its place among its siblings,
// and the names in the order ForEach visits them.
std::vector<int> checkedWalk(const NamedModel &model)
{
    std::vector<int> names;
    std::vector<const TVTNode *> open{model.Root()};
    while (!open.empty()) {
        const TVTNode *n = open.back();
        open.pop_back();
        for (int i = n->ChildCount() - 1; i >= 0; --i) {
            const TVTNode *child = n->Child(i);
            EXPECT_EQ(child->Index(), i) << "node " << NamedModel::NameOf(child);
            EXPECT_EQ(model.IndexOf(child).row(), i) << "node " << NamedModel::NameOf(child);
            open.push_back(child);
        }
    }
    model.ForEach([&names](TVTNode *n) { names.push_back(NamedModel::NameOf(n)); });
    return names;
}

} // namespace

TEST(VTModelTest, RowsStayRightThroughMovesRemovalsAndAdditions)
{
    NamedModel model;
    TVTNode *group = nullptr;
    for (int i = 0; i < 6; ++i) {
        TVTNode *top = model.Add(nullptr, i);
        if (i == 2)
            group = top;
    }
    model.Add(group, 20);
    model.Add(group, 21);
    EXPECT_EQ(checkedWalk(model), (std::vector<int>{0, 1, 2, 20, 21, 3, 4, 5}));

    TVTNode *top = model.Top(0);
    struct Step {
        const char *what;
        std::function<void()> act;
        std::vector<int> walk;
    };
    const std::vector<Step> steps = {
        {"first row to the end", [&] { model.MoveNode(top, nullptr, model.TopCount()); }, {1, 2, 20, 21, 3, 4, 5, 0}},
        {"back to the front", [&] { model.MoveNode(top, nullptr, 0); }, {0, 1, 2, 20, 21, 3, 4, 5}},
        {"a middle row removed", [&] { model.DeleteNode(model.Top(1)); }, {0, 2, 20, 21, 3, 4, 5}},
        {"a row into the group", [&] { model.MoveNode(model.Top(3), group, 1); }, {0, 2, 20, 4, 21, 3, 5}},
        {"the group's first child removed", [&] { model.DeleteNode(group->Child(0)); }, {0, 2, 4, 21, 3, 5}},
        {"a child out to the top", [&] { model.MoveNode(group->Child(1), nullptr, 1); }, {0, 21, 2, 4, 3, 5}},
        {"rows added after removals", [&] { model.Add(nullptr, 6); model.Add(group, 22); }, {0, 21, 2, 4, 22, 3, 5, 6}},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(checkedWalk(model), step.walk) << step.what;
    }

    // A long flat list after a removal near its front: every later row moved up by one.
    for (int i = 100; i < 2100; ++i)
        model.Add(nullptr, i);
    model.DeleteNode(model.Top(1));
    std::vector<int> expected{0, 2, 4, 22, 3, 5, 6};
    for (int i = 100; i < 2100; ++i)
        expected.push_back(i);
    EXPECT_EQ(checkedWalk(model), expected);
}
