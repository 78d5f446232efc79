#pragma once
#include <QString>
#include <utility>

// The one shape of a failure across the program: what went wrong, in Japanese, ready to
// be shown to the user. Core says what happened; the screens decide how to show it.
namespace tq {

class Problem {
public:
    Problem() = default;
    explicit Problem(QString text) : text_(std::move(text)) {}

    bool ok() const { return text_.isEmpty(); }
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A value, or why there is none.
template <typename T> struct Result {
    T value{};
    Problem problem;

    bool ok() const { return problem.ok(); }
};

} // namespace tq
