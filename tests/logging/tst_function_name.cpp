#include "logging/function_name.h"

#include <QTest>

#include <qcorotask.h>

#include <source_location>

using namespace quelmora;

namespace probe {

struct Sample
{
    Sample()
        : built(std::source_location::current())
    {}

    std::source_location member() { return std::source_location::current(); }
    std::source_location constMember() const { return std::source_location::current(); }
    static std::source_location staticMember() { return std::source_location::current(); }
    std::source_location lambdaInMember()
    {
        const auto lambda = [](int) { return std::source_location::current(); };
        return lambda(1);
    }
    QCoro::Task<std::source_location> coroutine(int) { co_return std::source_location::current(); }

    std::source_location built;
};

template<typename T>
struct Box
{
    std::source_location member(T) const { return std::source_location::current(); }
};

template<typename T>
std::source_location templateFunction(T)
{
    return std::source_location::current();
}

std::source_location freeFunction()
{
    return std::source_location::current();
}

} // namespace probe

class TestFunctionName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanFunctionName_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("expected");

        auto live = [](const char *row, const std::source_location &where, const char *expected) {
            QTest::newRow(row) << QByteArray(where.function_name()) << QByteArray(expected);
        };
        // Whatever this compiler writes for these callers, the name must come out the same.
        probe::Sample sample;
        live("live member", sample.member(), "probe::Sample::member");
        live("live const member", sample.constMember(), "probe::Sample::constMember");
        live("live static member", probe::Sample::staticMember(), "probe::Sample::staticMember");
        live("live constructor", sample.built, "probe::Sample::Sample");
        live("live lambda in member", sample.lambdaInMember(),
             "probe::Sample::lambdaInMember::<lambda>");
        live("live coroutine body", QCoro::waitFor(sample.coroutine(7)),
             "probe::Sample::coroutine");
        live("live free function", probe::freeFunction(), "probe::freeFunction");
        live("live function template", probe::templateFunction(1.5), "probe::templateFunction");
        live("live member of class template", probe::Box<int>().member(3), "probe::Box<T>::member");
        live("unknown", std::source_location(), "");

        auto raw = [](const char *row, const char *signature, const char *expected) {
            QTest::newRow(row) << QByteArray(signature) << QByteArray(expected);
        };
        raw("bare name", "bar", "bar");
        raw("free function", "int main()", "main");
        raw("coroutine actor", "void ns::S::co2(ns::S::co2()::_ZN2ns1S3co2Ev.Frame*)",
            "ns::S::co2");
        raw("template bindings", "static T ns::Foo<T>::baz(T) [with T = int]", "ns::Foo<T>::baz");
        raw("generic lambda in template",
            "ns::tf<std::__cxx11::basic_string<char> >(std::__cxx11::basic_string<char>)::<lambda("
            "auto:11)> [with auto:11 = std::__cxx11::basic_string<char>]",
            "ns::tf<std::__cxx11::basic_string<char> >::<lambda>");
        raw("lambda in lambda", "Foo::bar()::<lambda()>::<lambda(int)>",
            "Foo::bar::<lambda>::<lambda>");
        raw("lambda in const member", "ns::Foo<int>::bar() const::<lambda(int)>",
            "ns::Foo<int>::bar::<lambda>");
        raw("call operator", "bool ns::Foo<T>::operator()(int) [with T = int]",
            "ns::Foo<T>::operator()");
        raw("less-than operator",
            "bool ns::Foo<T>::operator<(const ns::Foo<T>&) const [with T = int]",
            "ns::Foo<T>::operator<");
        raw("shift-assign operator", "bool operator<<=(A&, int)", "operator<<=");
        raw("arrow operator", "T* ns::P<T>::operator->() const [with T = int]",
            "ns::P<T>::operator->");
        raw("conversion operator", "ns::Foo<T>::operator bool() const [with T = int]",
            "ns::Foo<T>::operator bool");
        raw("conversion to template", "std::vector<int> ns::X::operator std::vector<int>() const",
            "ns::X::operator std::vector<int>");
        raw("array new", "void* operator new[](std::size_t)", "operator new[]");
        raw("destructor", "ns::Foo<T>::~Foo() [with T = int]", "ns::Foo<T>::~Foo");
        raw("anonymous namespace", "void ns::{anonymous}::anon()", "ns::{anonymous}::anon");
        raw("returns a function pointer", "void (* ns::S::fp())(int)", "ns::S::fp");
        raw("reference-qualified", "QString& ns::S::get() &&", "ns::S::get");
        raw("calling convention", "void __cdecl ns::Foo<int>::bar(void) const",
            "ns::Foo<int>::bar");
        raw("clang anonymous namespace", "void (anonymous namespace)::f()",
            "(anonymous namespace)::f");
        raw("clang lambda",
            "auto ns::Foo<int>::bar() const::(lambda at t.cpp:9:46)::operator()(int) const",
            "ns::Foo<int>::bar::<lambda>::operator()");
    }

    void cleanFunctionName()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(quelmora::cleanFunctionName(signature.toStdString())),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestFunctionName)
#include "tst_function_name.moc"
