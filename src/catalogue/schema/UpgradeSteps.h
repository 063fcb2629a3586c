#pragma once
#include <QList>
#include <QString>

#include "catalogue/schema/SchemaUpgrade.h"

// The upgrade steps, one per schema version, in chain order. Each body
// works on the driver's state: schema changes and most parameter changes
// run in both modes, data rewrites only when the catalogue is not silent
// (written by an earlier version of the program). The driver wraps every
// body in the common frame (trace line, panel footer, SaveNewVerNum).
struct TUpgradeStep {
    const char *from;
    const char *to;
    void (*body)(TUpgradeState &u);
};
// The 32 steps from "1.4" to "7.1" in the order they run.
const QList<TUpgradeStep> &UpgradeSteps();

// Helpers of the step bodies; every statement is retried while the file is
// busy and raises when it keeps failing.
// Adds a column with the declaration the current schema gives it.
void AddSchemaColumn(TUpgradeState &u, const QString &table, const QString &column);
// Creates a table with the columns it has at the given version.
void CreateSchemaTable(TUpgradeState &u, const QString &table, const QString &atVersion);
void RunUpgradeSQL(TUpgradeState &u, const QString &sql);
// Parameters in memory and in the table.
void SetUpgradeParam(TUpgradeState &u, const QString &name, const QString &value);
void RemoveUpgradeParam(TUpgradeState &u, const QString &name);

void convert_14_to_15(TUpgradeState &u);
void convert_15_to_16(TUpgradeState &u);
void convert_16_to_17(TUpgradeState &u);
void convert_17_to_18(TUpgradeState &u);
void convert_18_to_19(TUpgradeState &u);
void convert_19_to_20(TUpgradeState &u);
void convert_20_to_21(TUpgradeState &u);
void convert_21_to_22(TUpgradeState &u);
void convert_22_to_23(TUpgradeState &u);
void convert_23_to_4000(TUpgradeState &u);
void convert_4000_to_4001(TUpgradeState &u);
void convert_4001_to_4200(TUpgradeState &u);
void convert_4200_to_4300(TUpgradeState &u);
void convert_4300_to_4400(TUpgradeState &u);
void convert_4400_to_4500(TUpgradeState &u);
void convert_4500_to_4600(TUpgradeState &u);
void convert_4600_to_4700(TUpgradeState &u);
void convert_4700_to_4800(TUpgradeState &u);
void convert_4800_to_4900(TUpgradeState &u);
void convert_4900_to_50(TUpgradeState &u);
void convert_50_to_60(TUpgradeState &u);
void convert_60_to_61(TUpgradeState &u);
void convert_61_to_62(TUpgradeState &u);
void convert_62_to_63(TUpgradeState &u);
void convert_63_to_64(TUpgradeState &u);
void convert_64_to_65(TUpgradeState &u);
void convert_65_to_66(TUpgradeState &u);
void convert_66_to_67(TUpgradeState &u);
void convert_67_to_68(TUpgradeState &u);
void convert_68_to_69(TUpgradeState &u);
void convert_69_to_70(TUpgradeState &u);
void convert_70_to_71(TUpgradeState &u);

// The SFTP connection texts of the current form: the block-size and
// socket-buffer keys of before 6.6 renamed ("#ReadBlockSize" and
// "#WriteBlockSize" to "#BlockSize", the two socket-buffer keys to
// "#SocketBufferSize").
QString RenameOldSftpKeys(QString accessParam);
