#pragma once
// The errors a reader of outside data raises. Each carries its message to the place that
// reports it; a format handler turns any of them into one failed report for the file.

#include <QString>

#include <stdexcept>

namespace qv {

class EDocumentError : public std::runtime_error {
public:
    explicit EDocumentError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qv
