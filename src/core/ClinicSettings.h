#pragma once

#include <QObject>
#include <QString>

class DataSource;

// What windows, reports and the command line take from the clinic's
// settings record (table Theme of the settings file).
struct ClinicRecord {
    QString word;            // the clinic's word for the examinee code (T11)
    QString name;            // Name
    QString address;         // Adress
    QString contacts[6];     // T1 e-mail, T2 Telegram, T3 Instagram, T4 web site, T5 Twitter, T6 telephone
    QString details;         // the clinic details block made of the contacts
    bool logoOnReports = false;  // Check1

    bool operator==(const ClinicRecord &other) const;
    bool operator!=(const ClinicRecord &other) const { return !(*this == other); }

    // The record as a settings source stands on it.
    static ClinicRecord from(const DataSource &source);
    // Straight from the settings file, without the program's copy. False
    // (with the reason) when the settings file cannot be read.
    static bool read(ClinicRecord *record, QString *error);
    // What to write in the address box. Settings files made by earlier
    // versions hold it as the address itself; it is read as no address, so
    // that a report never prints it.
    static QString addressHint();
    // The settings field Check1 as stored ("1", "-1", "True" ... set; "0", "" not).
    static bool flagSet(const QString &stored);
};

// The program's one copy of the clinic's settings. Every window and report
// reads it here, and every save of the record goes through commit(), so a
// detail saved in the settings panel reaches the next printed report at once
// and whoever shows a setting hears of the change through changed().
//
// A copy belongs to one settings file: when the program folder changes
// (another clinic, a test's own folder) the next read starts afresh.
class ClinicSettings : public QObject
{
    Q_OBJECT
public:
    static ClinicSettings &instance();

    // The saved record, read from the file on first use. A failed read
    // leaves an empty record, sets *error and is tried again next time.
    ClinicRecord record(QString *error = nullptr);
    // Reads the record from the file again (another seat may have saved it).
    bool reload(QString *error = nullptr);
    // Takes the saved record from a settings source that has just been
    // read or committed, sparing a second read of the file.
    void adopt(const DataSource &source);
    // Commits a settings source (row versions refuse a stale save on a
    // server, as every commit does) and takes what it saved. False, with the
    // source's lastError(), when it was not written: the copy is then unchanged.
    bool commit(DataSource &source);

    // The clinic logo file beside the program; it keeps its .jpg name
    // whatever it holds and is read by its content (a picture is the
    // windows' business: the core reads no images).
    static QString logoFile();

signals:
    // The saved record differs from what it was.
    void changed();

private:
    ClinicSettings() = default;
    void take(const ClinicRecord &record, const QString &path);

    bool m_loaded = false;
    QString m_path;           // the settings file the copy was read from
    ClinicRecord m_record;
};
