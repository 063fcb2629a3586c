/*
 * Keeps the raw call stacks of recent throws and turns them into text when an exception is
 * reported. RecordThrowStack runs inside each throw and stores frame addresses in a ring under the
 * exception object's address; StackOfThrown later finds them by that address. GetStackInfo walks
 * an exception and its nested ones, joining the cleaned stacks. The ring belongs to one thread, so
 * a stack can be found only on the thread that threw.
 */
#include "foundation/diagnostics/StackTrace.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"

#include <array>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <typeinfo>

namespace {

constexpr int kMaxFrames = 48;
// The 17th throw on a thread overwrites the stack of the first.
constexpr int kRingSize = 16;

struct ThrownStack {
    // Only compared, never dereferenced: the exception may be long gone.
    const void *object = nullptr;
    int count = 0;
    std::array<void *, kMaxFrames> frames{};
};

thread_local std::array<ThrownStack, kRingSize> t_ring;
thread_local int t_next = 0;

QString demangle(const char *name)
{
    if (!name)
        return {};
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free. A name it cannot decode, such as that
    // of a C function, is returned as it stands.
    std::unique_ptr<char, void (*)(void *)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && d ? d.get() : name);
}

QStringList symbolise(void *const *frames, int count, int skip)
{
    QStringList lines;
    for (int i = skip; i < count; ++i) {
        Dl_info info{};
        const auto addr = reinterpret_cast<quintptr>(frames[i]);
        QString module = QStringLiteral("?");
        QString function = QStringLiteral("?");
        quintptr offset = addr;
        if (dladdr(frames[i], &info) && info.dli_fname) {
            module = QString::fromLocal8Bit(info.dli_fname).section(QLatin1Char('/'), -1);
            // The offset from the load base stays the same when the module is loaded elsewhere:
            // address 0x7f0000012345 with base 0x7f0000000000 gives 00012345.
            offset = addr - reinterpret_cast<quintptr>(info.dli_fbase);
            if (info.dli_sname)
                function = demangle(info.dli_sname) + QStringLiteral("+0x")
                           + QString::number(addr - reinterpret_cast<quintptr>(info.dli_saddr), 16);
        }
        // One arg() call fills all four places at once, so a percent sign in a module or symbol
        // name is not taken for a placeholder.
        lines << QStringLiteral("(%1) {%2} [%3] %4")
                     .arg(QString::number(addr, 16).rightJustified(16, QLatin1Char('0')), module,
                          QString::number(offset, 16).rightJustified(8, QLatin1Char('0')), function);
    }
    return lines;
}

QString className(const std::type_info &t)
{
    QString name = demangle(t.name());
    return name;
}

} // namespace

// Stores addresses only; the costly symbol lookup waits until a stack is asked for, so exceptions
// that are caught and dropped stay cheap.
void RecordThrowStack(const void *exceptionObject)
{
    ThrownStack &slot = t_ring[size_t(t_next)];
    t_next = (t_next + 1) % kRingSize;
    slot.object = exceptionObject;
    slot.count = backtrace(slot.frames.data(), kMaxFrames);
}

QStringList CurrentStack(int skip)
{
    void *frames[kMaxFrames];
    const int n = backtrace(frames, kMaxFrames);
    // The extra 1 drops the frame of CurrentStack itself.
    return symbolise(frames, n, skip + 1);
}

// Defined beside the throw hook (ThrowHook.cpp). Nothing else refers to the
// hook's file, and a runtime linked ahead of this library that has its own
// throw entry (the sanitizers') would leave the file out of the program:
// reading this flag pulls it in wherever thrown stacks are read.
extern const bool g_throwHookLinked;

QStringList StackOfThrown(const void *exceptionObject)
{
    if (!g_throwHookLinked)
        return {};
    // Newest first: the memory of an old exception object is reused by new ones.
    for (int i = 1; i <= kRingSize; ++i) {
        // Adding kRingSize keeps the index from going negative: with t_next 0, i = 1 gives slot
        // 15, the latest, and i = 16 gives slot 0, the oldest.
        const ThrownStack &s = t_ring[size_t((t_next - i + kRingSize) % kRingSize)];
        if (s.object == exceptionObject && s.count > 0)
            return symbolise(s.frames.data(), s.count, 2); // without the hook itself
    }
    return {};
}

// For example "(00007f0000012345) {a.so} [00012345] f()+0x10" becomes " {a.so} f()+0x10", with the
// leading space kept.
QString CleanStackText(const QStringList &lines)
{
    QString out;
    for (QString line : lines) {
        if (line.startsWith(QLatin1Char('('))) {
            const int close = line.indexOf(QLatin1Char(')'));
            if (close >= 0)
                line.remove(0, close + 1);
            const int open = line.indexOf(QLatin1Char('['));
            const int end = line.indexOf(QLatin1Char(']'));
            if (open >= 0 && end >= 0 && end > open)
                line.remove(open, qMin(end - open + 2, int(line.size()) - open));
        }
        out += line + QStringLiteral("\r\n");
    }
    return out;
}

namespace {

// Class name, message, throw stack and the nested exception of one level.
struct Described {
    QString text;
    QStringList stack;
    std::exception_ptr nested;
};

Described describe(std::exception_ptr e)
{
    Described d;
    try {
        // The pointer must not be null; both callers check. The rethrow yields the same object, so
        // its address still matches the ring.
        std::rethrow_exception(e);
    } catch (const QKError &ex) {
        d.text = className(typeid(ex)) + QStringLiteral(": ") + ex.message();
        d.stack = StackOfThrown(&ex);
        // std::throw_with_nested adds this base to the thrown type, so only a cast at run time can
        // find it.
        if (auto *n = dynamic_cast<const std::nested_exception *>(&ex))
            d.nested = n->nested_ptr();
    } catch (const std::exception &ex) {
        d.text = className(typeid(ex)) + QStringLiteral(": ") + QString::fromLocal8Bit(ex.what());
        d.stack = StackOfThrown(&ex);
        if (auto *n = dynamic_cast<const std::nested_exception *>(&ex))
            d.nested = n->nested_ptr();
    } catch (...) {
        // Something like "throw 5" ends here as "int: ", with no stack, since its address is not
        // known.
        const std::type_info *t = abi::__cxa_current_exception_type();
        d.text = (t ? className(*t) : QStringLiteral("Exception")) + QStringLiteral(": ");
    }
    return d;
}

} // namespace

QString DescribeException(std::exception_ptr e) { return e ? describe(e).text : QString(); }

void GetStackInfo(std::exception_ptr e, TCriticalError &record, QString &stackOut)
{
    stackOut.clear();
    if (!e)
        return;
    Described d = describe(e);
    record.ErrMessage = d.text;
    QStringList texts;
    // The limit bounds the report to 16 levels. ErrMessage keeps the outermost text; nested levels
    // add only their stacks.
    for (int depth = 0; depth < 16; ++depth) {
        if (!d.stack.isEmpty())
            texts << CleanStackText(d.stack);
        if (!d.nested)
            break;
        d = describe(d.nested);
    }
    stackOut = texts.join(QStringLiteral("\r\n"));
}
