#pragma once
#include <QLibrary>
#include <QString>

// Libraries for what a session may never use (sound, Anki packages, guessing a file's
// encoding) are opened on first use instead of at start-up: linked, they would cost every
// start more than its whole file work, in the loader alone.
namespace platform {

class SharedLibrary {
public:
    // soname: the library's run-time name, which the build reads off the library it
    // compiled against (so headers and library always agree).
    explicit SharedLibrary(const char* soname) : library_(QString::fromLatin1(soname)) {}

    // Opens the library if it is not open yet; false with a Japanese `error` otherwise.
    bool open(QString& error);

    // Points `function` at the library's function `name`; false (with `error`) when the
    // library has no such function.
    template <typename F> bool bind(F& function, const char* name, QString& error)
    {
        function = reinterpret_cast<F>(library_.resolve(name));
        return function || missing(name, error);
    }

private:
    bool missing(const char* name, QString& error) const;

    QLibrary library_;
};

} // namespace platform

// Declares, in the enclosing namespace, a pointer named like a library function, so that
// calls written as usual go through it once it is bound (the pointer hides the header's
// declaration there). The header's declaration gives the exact type.
#define TQ_LAZY_FUNCTION(name) decltype(&::name) name = nullptr
#define TQ_BIND(library, name, error) (library).bind(name, #name, error)
