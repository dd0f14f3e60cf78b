/*
 * Parses the text of a form description into a tree of FormObject nodes. A Lexer cuts the text
 * into tokens on demand, and a recursive-descent Parser keeps one token of lookahead and builds
 * each object with its properties and children. Names and values are only checked for their form
 * here; whether a class or property exists is left to the code that applies the tree. Lines are
 * counted from 1 and copied into every token, object, property and value, so that errors found now
 * or later can point at the text. Every error leaves through FailAtLine as an EReadError, so there
 * is never a partial result.
 */
#include "vcl/FormText.h"

#include "vcl/System.h"

#include <QStringView>

#include <utility>

void FailAtLine(int line, const QString& message) {
    throw EReadError(QStringLiteral("Line ") + QString::number(line) + QStringLiteral(": ") +
                     message);
}

// Gives the value back roughly as the description has it, for error messages. An integer is shown
// in decimal even if it was written in hexadecimal, so $10 appears as 16.
QString FormValue::Written() const {
    switch (kind) {
    case Integer:
        return QString::number(integer);
    case String:
        return u'\'' + text + u'\'';
    case Identifier:
        return text;
    case Set:
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    return {};
}

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The default token is End with empty text, which is what the lexer hands out at the end of the
// input. Integer is meaningful only for the Integer kind; a Float keeps just its text.
struct Token {
    enum Kind { End, Identifier, Integer, Float, String, Symbol };
    Kind kind = End;
    QString text; // identifier, symbol, string contents or number as written
    qint64 integer = 0;
    int line = 0;
};

class Lexer {
public:
    explicit Lexer(const QString& text) : text_(text) {}

    // Once the text is used up, each further call returns another End token, so the parser may
    // look ahead at the end without a check. The line is taken after the spaces are skipped, so
    // that it is the line where the token starts.
    Token Next() {
        SkipSpace();
        Token token;
        token.line = line_;
        if (position_ >= text_.size()) {
            return token;
        }
        const QChar c = text_[position_];
        if (c.isLetter() || c == u'_') {
            token.kind = Token::Identifier;
            const qsizetype start = position_;
            while (position_ < text_.size() &&
                   (text_[position_].isLetterOrNumber() || text_[position_] == u'_')) {
                ++position_;
            }
            token.text = text_.mid(start, position_ - start);
            return token;
        }
        // A sign belongs to a number only when a digit follows directly, so -5 is one token. A +
        // before anything else falls through to the symbols, where it joins strings; a lone - is
        // an unexpected character.
        if (c.isDigit() || c == u'$' ||
            ((c == u'-' || c == u'+') && position_ + 1 < text_.size() &&
             text_[position_ + 1].isDigit())) {
            return Number(token);
        }
        if (c == u'\'' || c == u'#') {
            return String(token);
        }
        if (QStringView(u"=:.[],()<>{}+").contains(c)) {
            token.kind = Token::Symbol;
            token.text = c;
            ++position_;
            return token;
        }
        FailAtLine(line_, QStringLiteral("Unexpected character '%1'").arg(c));
    }

private:
    void SkipSpace() {
        // This is the only place that advances the line count. It can be, because no other token
        // runs across a newline: a string that meets one is an error.
        while (position_ < text_.size() && text_[position_].isSpace()) {
            if (text_[position_] == u'\n') {
                ++line_;
            }
            ++position_;
        }
    }

    // Fills in the token it is given and also returns it, so Next can return the result directly
    // while String reads a character code into a token of its own.
    Token Number(Token& token) {
        const qsizetype start = position_;
        bool ok = false;
        if (text_[position_] == u'$') {
            ++position_;
            while (position_ < text_.size() && IsHexDigit(text_[position_])) {
                ++position_;
            }
            // The $ is left out of the conversion but kept in the token's text. A $ with no
            // hexadecimal digit after it, or a value too large for 64 bits, leaves ok false and is
            // reported below.
            token.integer = text_.mid(start + 1, position_ - start - 1).toLongLong(&ok, 16);
        } else {
            // Steps over the sign or first digit, which the caller has already checked.
            ++position_;
            while (position_ < text_.size() && text_[position_].isDigit()) {
                ++position_;
            }
            bool isFloat = false;
            // The digits have all been taken, so this loop is entered only at a point or an
            // exponent letter. 12.5 thus becomes one Float token, which lets ParseValue reject it
            // by name instead of failing at the point.
            while (position_ < text_.size() &&
                   (text_[position_].isDigit() || text_[position_] == u'.' ||
                    text_[position_] == u'e' || text_[position_] == u'E')) {
                isFloat = true;
                ++position_;
            }
            if (isFloat) {
                token.kind = Token::Float;
                token.text = text_.mid(start, position_ - start);
                return token;
            }
            token.integer = text_.mid(start, position_ - start).toLongLong(&ok, 10);
        }
        token.text = text_.mid(start, position_ - start);
        if (!ok) {
            FailAtLine(line_, QStringLiteral("Invalid number %1").arg(token.text));
        }
        token.kind = Token::Integer;
        return token;
    }

    // 'text' and #code pieces written next to each other make one string.
    Token String(Token& token) {
        token.kind = Token::String;
        // Each turn reads one quoted or coded piece, and the loop stops at the first character
        // that starts neither. 'It''s'#33 gives It's followed by the character with code 33, an
        // exclamation mark.
        while (position_ < text_.size()) {
            const QChar c = text_[position_];
            if (c == u'\'') {
                ++position_;
                for (;;) {
                    if (position_ >= text_.size() || text_[position_] == u'\n') {
                        FailAtLine(token.line, QStringLiteral("Unterminated string"));
                    }
                    if (text_[position_] == u'\'') {
                        // Two quotes in a row inside a string stand for one quote. The next
                        // character must be looked at before the string is closed, or 'It''s'
                        // would end after It.
                        if (position_ + 1 < text_.size() && text_[position_ + 1] == u'\'') {
                            token.text += u'\'';
                            position_ += 2;
                            continue;
                        }
                        ++position_;
                        break;
                    }
                    token.text += text_[position_++];
                }
            } else if (c == u'#') {
                ++position_;
                Token code;
                if (position_ >= text_.size() ||
                    !(text_[position_].isDigit() || text_[position_] == u'$')) {
                    FailAtLine(line_, QStringLiteral("Character code expected after #"));
                }
                Number(code);
                // One code makes one UTF-16 unit, so $FFFF is the limit; a character beyond it has
                // to be written as two codes, its surrogate pair.
                if (code.integer < 0 || code.integer > 0xFFFF) {
                    FailAtLine(line_, QStringLiteral("Invalid character code #%1").arg(code.text));
                }
                token.text += QChar(static_cast<char16_t>(code.integer));
            } else {
                break;
            }
        }
        return token;
    }

    // A reference, not a copy: the text must outlive the lexer. ParseFormText meets this by
    // finishing with its temporary Parser before it returns.
    const QString& text_;
    qsizetype position_ = 0;
    int line_ = 1;
};

// Keywords ignore case and arrive as identifiers, so a quoted 'end' is never taken for one.
bool IsKeyword(const Token& token, const char* keyword) {
    return token.kind == Token::Identifier &&
           token.text.compare(QLatin1StringView(keyword), Qt::CaseInsensitive) == 0;
}

bool IsSymbol(const Token& token, char16_t symbol) {
    return token.kind == Token::Symbol && token.text == QChar(symbol);
}

// Holds the lexer and the token not yet consumed. Each parsing method starts with its first token
// in current_ and leaves the token after its construct there.
class Parser {
public:
    // The first token is read here, because every method looks at current_ before it advances. The
    // lexer is initialised before this body runs.
    explicit Parser(const QString& text) : lexer_(text) { Advance(); }

    FormObject ParseDescription() {
        FormObject root = ParseObject();
        // A description is exactly one object, so a second one after the closing end is an error
        // and is not silently ignored.
        if (current_.kind != Token::End) {
            FailAtLine(current_.line, QStringLiteral("End of description expected"));
        }
        return root;
    }

private:
    void Advance() { current_ = lexer_.Next(); }

    QString ExpectIdentifier(const char* what) {
        if (current_.kind != Token::Identifier) {
            FailAtLine(current_.line, QStringLiteral("%1 expected").arg(QLatin1StringView(what)));
        }
        // The text is copied out before Advance() overwrites the current token.
        QString text = current_.text;
        Advance();
        return text;
    }

    void ExpectSymbol(char16_t symbol) {
        if (!IsSymbol(current_, symbol)) {
            FailAtLine(current_.line, QStringLiteral("'%1' expected").arg(QChar(symbol)));
        }
        Advance();
    }

    FormObject ParseObject() {
        if (IsKeyword(current_, "inherited") || IsKeyword(current_, "inline")) {
            FailAtLine(current_.line, QStringLiteral("Inherited descriptions are not supported"));
        }
        if (!IsKeyword(current_, "object")) {
            FailAtLine(current_.line, QStringLiteral("'object' expected"));
        }
        FormObject node;
        node.line = current_.line;
        Advance();
        const QString first = ExpectIdentifier("Object name");
        // The first identifier is a name only if a colon follows. "object Label1: TLabel" gives
        // both name and class, while "object TLabel" gives the class and leaves the name empty.
        if (IsSymbol(current_, u':')) {
            Advance();
            node.name = first;
            node.className = ExpectIdentifier("Class name");
        } else {
            node.className = first;
        }
        if (IsSymbol(current_, u'[')) {
            FailAtLine(current_.line, QStringLiteral("Ordered objects are not supported"));
        }
        // Properties and children may come in any mixture, but go into separate lists, so only the
        // order within each list is kept. The keywords are tested before property names, so a
        // property cannot be called End or Object.
        for (;;) {
            if (IsKeyword(current_, "end")) {
                Advance();
                return node;
            }
            // The two unsupported keywords are sent to ParseObject as well, so that its specific
            // error is given for nested objects and not one about a property.
            if (IsKeyword(current_, "object") || IsKeyword(current_, "inherited") ||
                IsKeyword(current_, "inline")) {
                node.children.push_back(ParseObject());
                continue;
            }
            if (current_.kind == Token::End) {
                FailAtLine(current_.line, QStringLiteral("'end' expected for %1").arg(node.name));
            }
            FormProperty property;
            property.line = current_.line;
            property.path = ExpectIdentifier("Property name");
            // The path is joined back with points, without any spaces around them, so that the
            // reader can split it at each point: Font . Color is kept as Font.Color.
            while (IsSymbol(current_, u'.')) {
                Advance();
                property.path += u'.' + ExpectIdentifier("Property name");
            }
            ExpectSymbol(u'=');
            property.value = ParseValue();
            node.properties.push_back(std::move(property));
        }
    }

    FormValue ParseValue() {
        FormValue value;
        value.line = current_.line;
        switch (current_.kind) {
        case Token::Integer:
            value.kind = FormValue::Integer;
            value.integer = current_.integer;
            Advance();
            return value;
        case Token::String:
            value.kind = FormValue::String;
            value.text = current_.text;
            Advance();
            // A long string goes on over several lines joined by +.
            while (IsSymbol(current_, u'+')) {
                // After a + another string must follow, so a + left at the end of a line cannot
                // swallow the next property's name.
                Advance();
                if (current_.kind != Token::String) {
                    FailAtLine(current_.line, QStringLiteral("String expected after +"));
                }
                value.text += current_.text;
                Advance();
            }
            return value;
        case Token::Identifier:
            value.kind = FormValue::Identifier;
            value.text = current_.text;
            Advance();
            while (IsSymbol(current_, u'.')) {
                Advance();
                // Dotted identifiers are accepted as values here, and the code that applies them
                // decides whether they mean anything.
                value.text += u'.' + ExpectIdentifier("Identifier");
            }
            return value;
        case Token::Float:
            FailAtLine(
                current_.line,
                QStringLiteral("Floating-point value %1 is not supported").arg(current_.text));
        case Token::Symbol:
            if (IsSymbol(current_, u'[')) {
                value.kind = FormValue::Set;
                Advance();
                // The test for ] lets [] through as an empty set. After a comma an element is
                // required, so [a,] is an error.
                if (!IsSymbol(current_, u']')) {
                    value.items << ExpectIdentifier("Set element");
                    while (IsSymbol(current_, u',')) {
                        Advance();
                        value.items << ExpectIdentifier("Set element");
                    }
                }
                ExpectSymbol(u']');
                return value;
            }
            if (IsSymbol(current_, u'(') || IsSymbol(current_, u'<') || IsSymbol(current_, u'{')) {
                FailAtLine(current_.line, QStringLiteral("Lists, collections and binary data are "
                                                         "not supported"));
            }
            // Any other symbol leaves the switch and ends, like the end of the text, in the
            // general error below.
            break;
        case Token::End:
            break;
        }
        FailAtLine(current_.line, QStringLiteral("Property value expected"));
    }

    Lexer lexer_;
    Token current_;
};

} // namespace

// The tree is returned by value and holds its own strings, so the caller need not keep the text
// afterwards.
FormObject ParseFormText(const QString& text) {
    return Parser(text).ParseDescription();
}
