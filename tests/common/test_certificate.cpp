#include "test_certificate.h"

#include "test_environment.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace testcert {

namespace {

TestCertificate makeCertificate(const QString& sName)
{
    const QString sFolder = testenv::makeTempDir(QStringLiteral("tls-") + sName);
    const QString sKey = sFolder + QStringLiteral("/key.pem");
    const QString sCert = sFolder + QStringLiteral("/cert.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), sKey, QStringLiteral("-out"), sCert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // A failure is reported to the current test, but the function goes on and returns whatever the
    // files hold. Missing files give an empty certificate and key.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        ADD_FAILURE() << "openssl req failed: " << openssl.readAllStandardError().toStdString();
    QFile keyFile(sKey);
    QFile certFile(sCert);
    keyFile.open(QIODevice::ReadOnly);
    certFile.open(QIODevice::ReadOnly);
    // The key is read as an EC key, to match the prime256v1 key openssl was asked for. No
    // passphrase is given because -nodes leaves the key unencrypted.
    return {QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Ec)};
}

} // namespace

const TestCertificate& trusted()
{
    static const TestCertificate certificate = makeCertificate(QStringLiteral("trusted"));
    return certificate;
}

const TestCertificate& untrusted()
{
    static const TestCertificate certificate = makeCertificate(QStringLiteral("untrusted"));
    return certificate;
}

void trustTestCertificate()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = configuration.caCertificates();
    // Returns early when the certificate is already listed, so repeated calls add no duplicates.
    if (authorities.contains(trusted().certificate))
        return;
    authorities << trusted().certificate;
    configuration.setCaCertificates(authorities);
    // Only the process-wide default changes; configurations already copied from it keep their old
    // list of authorities.
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace testcert
