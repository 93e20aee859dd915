/*
 * Splices the argument, as UTF-8 and unescaped, into fixed JSON, so it must hold no quotes or
 * backslashes.
 */
#include "backend_answers.h"

QByteArray signInAnswer(const QString &email)
{
    return R"({"id":5,"email":")" + email.toUtf8() + R"(","shops":[]})";
}

QByteArray manifestAnswer(const QString &version)
{
    return R"({"version":")" + version.toUtf8() +
           R"(","url":"https://example.com/setup.exe","notes":"Mejoras"})";
}
