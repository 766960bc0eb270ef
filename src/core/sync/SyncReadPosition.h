#pragma once
// Where this store's reading of one other device's files stands, kept in the journal: the cursor
// (the last segment read, or passed), the segments read past while they could not be opened (read
// when they change), the numbers a snapshot stood in for while they were missing (read if they
// appear), and the snapshots applied. The cursor only ever moves to a number the device's
// folder holds a segment beyond; what a file says of itself (a snapshot's number) never moves it.
// Sync engine thread, inside or outside the importer's transactions.

#include "core/sync/SyncJournal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

class SyncReadPosition {
public:
    SyncReadPosition(SyncJournal &journal, QString device);

    quint64 cursor();
    void setCursor(quint64 number);

    // Segments read past (number -> file version when given up on).
    QMap<quint64, QByteArray> skipped();
    void setSkipped(const QMap<quint64, QByteArray> &skipped);
    void skip(quint64 number, const QByteArray &version);
    void forgetSkipped(quint64 number);

    // Numbers passed while missing, as inclusive ranges, ascending.
    QList<QPair<quint64, quint64>> passed();
    void addPassed(quint64 from, quint64 to);
    void forgetPassed(quint64 number);

    // Snapshots applied whose manifests are still there (number -> the manifest's version then).
    QMap<quint64, QByteArray> applied();
    void setApplied(quint64 number, const QByteArray &version);
    // Forgets applied snapshots that are no longer among `present`.
    void keepApplied(const QList<quint64> &present);

private:
    void setPassed(const QList<QPair<quint64, quint64>> &ranges);
    void setNumbered(const QString &key, const QMap<quint64, QByteArray> &values);
    QMap<quint64, QByteArray> numbered(const QString &key);

    SyncJournal &m_journal;
    QString m_device;
};
