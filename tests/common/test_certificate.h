#pragma once

#include <QSslCertificate>
#include <QSslKey>

// The certificates the fake TLS servers of the tests present: self-signed for 127.0.0.1, made by
// openssl once per test process.
namespace testcert {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// The one the clients are told to trust, and one they never are.
const TestCertificate& trusted();
const TestCertificate& untrusted();

// Makes this process's TLS clients trust trusted(). Call before the client's socket exists.
void trustTestCertificate();

} // namespace testcert
