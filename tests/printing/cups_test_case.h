#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The base of a test that prints on the private scheduler of tools/with-cups (CTest runs such
// tests inside it; see cups_test_queues.h for the queues). Qt Test calls its slots:
// - initTestCase() fails the whole test when the scheduler does not answer with its queues;
// - init() deletes what the queues printed before, so that printedOn() counts this function's
//   jobs only;
// - cleanup() puts the queues back as tools/with-cups made them: the jobs still in them
//   cancelled, the paused queue paused, the refusing one refusing, the others enabled and
//   accepting, and the queues this function added deleted;
// - cleanupTestCase() deletes the queues that initTestCase() added.
// A test with slots of these names of its own calls the base's from them: first thing in
// initTestCase() and init(), last thing in cleanup() and cleanupTestCase().
class CupsTestCase : public QObject
{
    Q_OBJECT

protected:
    using QObject::QObject;

    // Adds a queue like the script's own: PDF in, each job written to
    // CupsTestQueues::outputOf(name) (made here), with the extra lpadmin options given. It is
    // deleted at the end of the test function that added it, or of the test case when
    // initTestCase() added it.
    void addQueue(const QString &name, const QStringList &lpadminOptions = {});

    // Runs one of the CUPS tools against the scheduler; the test fails with what the tool said
    // unless it succeeds.
    static void cups(const QString &tool, const QStringList &arguments);

    // How many documents the queue has printed since init().
    [[nodiscard]] static int printedOn(const QString &queue);

protected Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

private:
    static void deleteQueues(QStringList &queues);

    QStringList m_caseQueues;
    QStringList m_functionQueues;
};
