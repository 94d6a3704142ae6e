#pragma once
// One member of a ZIP package read as a sequential device, inflated a piece at a time as it is
// read, so that a part of any size is parsed without being held whole. Every piece is charged
// to the scan budget before it is handed out.
//
// A failure while reading (damaged deflate data, the budget used up) ends the data early; the
// reader of the device calls RethrowFailure afterwards to raise it.

#include "core/Documents/ZipContainer.h"

#include <QByteArrayView>
#include <QIODevice>

#include <exception>
#include <memory>

namespace qv {

class TZipPartStream : public QIODevice {
public:
    // Raises EZipFileError for a member stored with a method other than stored or deflated.
    explicit TZipPartStream(const TLocalFile &member);
    ~TZipPartStream() override;

    bool isSequential() const override { return true; }
    // Raises the failure that ended the data, if any.
    void RethrowFailure() const;
    qint64 Produced() const { return m_produced; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct TInflater;
    QString m_name;
    QByteArrayView m_input;
    qsizetype m_inputPos = 0;
    std::unique_ptr<TInflater> m_inflater; // null for a stored member
    bool m_finished = false;
    bool m_streamEnd = false; // the deflate stream ended
    qint64 m_produced = 0;
    std::exception_ptr m_failure;
};

} // namespace qv
