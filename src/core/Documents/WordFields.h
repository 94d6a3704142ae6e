#pragma once
// Word's special characters and fields in the text of a binary document: cell and row marks,
// paragraph and line breaks become text breaks of the chosen format, and a field (begin mark,
// field code, separator, displayed result, end mark) becomes its displayed result.

#include "core/Documents/DocumentReader.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace qv {

class TWordSpecialCharacters {
public:
    // Told of every special character and field: the kind, its value (the character, or a
    // field's code word) and the text it produces, which the listener may change.
    using TReport = std::function<void(TSMWordSysChar kind, const QString &value, QString &result)>;

    // A field whose collected text grows beyond this many characters is given up.
    static constexpr int kMaxFieldCharacters = 200;

    TWordSpecialCharacters(TMSTextFormating formating, TReport report);

    // The text with every special character and field converted. A field still open at the
    // end is given up: an EN DASH followed by what was collected.
    QString Convert(QStringView text);

    // The field being collected (with its begin mark) and the characters collected so far.
    const QString &FieldText() const { return m_fieldText; }
    int FieldCount() const { return m_fieldCount; }

private:
    void Emit(const QString &produced);
    void EmitChar(QChar c);
    void StartField();
    void GiveUpField();
    QString EndField();
    void Report(TSMWordSysChar kind, const QString &value, QString &result);

    TMSTextFormating m_formating;
    TReport m_report;
    QString m_out;
    bool m_inField = false;
    QString m_fieldText;
    int m_fieldCount = 0;
};

} // namespace qv
