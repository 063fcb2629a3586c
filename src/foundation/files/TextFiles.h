#pragma once
#include <QFile>
#include <QString>
#include <memory>

// Text files (UTF-8, CR LF line ends) that are assigned, opened and closed
// with retries. A file opened for writing is held exclusively and one
// opened for reading shared (advisory locks), so two of the product's
// programs never write one file at the same time: the other one's open
// fails and is retried.
class TTextFile {
public:
    QString FileName; // host path, set by TryAssignFile
    bool IsOpen() const { return file_ && file_->isOpen(); }
    // false when the file is not open for writing or the write fails
    bool Write(const QString &text);
    bool WriteLn(const QString &line);
    // The next line without its line end; false at the end of the file.
    bool ReadLn(QString &line);
    bool Eof() const;
    // The open file's descriptor (-1 when closed), for readers that take
    // the bytes themselves after the retried, locked open.
    int Handle() const { return IsOpen() ? file_->handle() : -1; }

private:
    friend void TryOpenFile(TTextFile &, int, QString &);
    friend void TryCloseFile(TTextFile &, QString &);
    std::unique_ptr<QFile> file_;
};

constexpr int kTextFileReset = 1;   // read from the start
constexpr int kTextFileRewrite = 2; // create or empty, then write
constexpr int kTextFileAppend = 3;  // write at the end of an existing file

// Up to 10 attempts each; the error is empty on success, else the text of
// the last attempt: "TryAssignFile FileName=<name> (i=<n>). I/O Error: ...",
// "TryOpenFile act=Reset|Rewrite|Append (i=<n>). I/O Error: ...",
// "TryCloseFile (i=<n>). I/O Error: ...". Nothing is raised.
void TryAssignFile(const QString &fileName, TTextFile &file, QString &error);
void TryOpenFile(TTextFile &file, int act, QString &error);
void TryCloseFile(TTextFile &file, QString &error);

struct TextFileRetries {
    int attempts = 10;
    int assignPauseMs = 10;
    int openPauseMs = 100;
    int closePauseMs = 100;
};
TextFileRetries &TextFileRetrySettings();
