// Edits whose text goes into fixed byte fields (writer IDs, passwords, titles, marks): the limit
// counts the bytes of the text as it is stored (UTF-8), not its characters, so a text the edit
// accepts always fits its field whole.
#pragma once

#include <QValidator>

namespace fusewright {

class ByteLengthValidator : public QValidator {
public:
    ByteLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}

    State validate(QString& input, int& /*pos*/) const override {
        return input.toUtf8().size() <= m_maxBytes ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

}  // namespace fusewright
