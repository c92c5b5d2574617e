// Test certificates for the fake module's HTTPS mode, made with OpenSSL. Debian packages
// no OpenSSL for Windows, so the Windows build has no HTTPS tests.

#include "testsupport/FakeModule.h"
#include "testsupport/TestFolder.h"

#include "app/Utf8Paths.h"

#if defined(_WIN32)

    #include <stdexcept>

namespace kalvor::testsupport
{
    // Same signature as the OpenSSL build so that callers still link on Windows; every call
    // throws.
    void writeSelfSignedCertificate (const std::filesystem::path&, const std::filesystem::path&)
    {
        throw std::runtime_error ("test certificates need OpenSSL, which the Windows build does not have");
    }
} // namespace kalvor::testsupport

#else

    #include <openssl/evp.h>
    #include <openssl/pem.h>
    #include <openssl/x509.h>
    #include <openssl/x509v3.h>

    #include <cstdio>
    #include <memory>
    #include <stdexcept>

namespace kalvor::testsupport
{
    namespace
    {
        // Adds one X.509 v3 extension given in OpenSSL's text form, with the certificate as both
        // issuer and subject, as a self-signed certificate needs. Throws when the text is rejected
        // or the extension cannot be added.
        void addExtension (X509* certificate, int nid, const char* value)
        {
            X509V3_CTX context;
            X509V3_set_ctx_nodb (&context);
            X509V3_set_ctx (&context, certificate, certificate, nullptr, nullptr, 0);

            auto* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value);
            if (extension == nullptr || X509_add_ext (certificate, extension, -1) != 1)
                throw std::runtime_error ("cannot add a certificate extension");

            // X509_add_ext stores its own copy, so the extension made here is freed.
            X509_EXTENSION_free (extension);
        }

        // Opens the file in binary mode and hands it to an OpenSSL PEM writer, which returns 1 on
        // success. The unique_ptr closes the stream on every path, including the throw.
        void writePem (const std::filesystem::path& file, const std::function<int (FILE*)>& write)
        {
            std::unique_ptr<FILE, int (*) (FILE*)> stream (std::fopen (file.c_str(), "wb"), &std::fclose);
            if (stream == nullptr || write (stream.get()) != 1)
                throw std::runtime_error ("cannot write " + kalvor::studio::utf8Of (file));
        }
    } // namespace

    void writeSelfSignedCertificate (const std::filesystem::path& certificateFile, const std::filesystem::path& privateKeyFile)
    {
        // A fresh 2048-bit RSA key on each call. Both objects are freed by their deleters if a
        // later step throws.
        std::unique_ptr<EVP_PKEY, void (*) (EVP_PKEY*)> key (EVP_RSA_gen (2048), &EVP_PKEY_free);
        std::unique_ptr<X509, void (*) (X509*)> certificate (X509_new(), &X509_free);
        if (key == nullptr || certificate == nullptr)
            throw std::runtime_error ("cannot make a test key");

        // Version value 2 means an X.509 v3 certificate, which the extensions below require.
        X509_set_version (certificate.get(), 2);
        ASN1_INTEGER_set (X509_get_serialNumber (certificate.get()), 1);
        // Valid from a minute in the past, so the certificate is already valid when it is checked
        // straight away, until a day from now.
        X509_gmtime_adj (X509_getm_notBefore (certificate.get()), -60);
        X509_gmtime_adj (X509_getm_notAfter (certificate.get()), 60 * 60 * 24);
        X509_set_pubkey (certificate.get(), key.get());

        auto* name = X509_get_subject_name (certificate.get());
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("Kalvor test module"), -1, -1, 0);
        // Issuer and subject are the same name, which is what makes the certificate self-signed.
        X509_set_issuer_name (certificate.get(), name);

        // Marked as a CA so the certificate can serve as its own trusted root.
        addExtension (certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension (certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");

        if (X509_sign (certificate.get(), key.get(), EVP_sha256()) == 0)
            throw std::runtime_error ("cannot sign the test certificate");

        // The certificate and the unencrypted private key go to separate PEM files.
        writePem (certificateFile, [&] (FILE* f)
                  { return PEM_write_X509 (f, certificate.get()); });
        writePem (privateKeyFile, [&] (FILE* f)
                  { return PEM_write_PrivateKey (f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    }
} // namespace kalvor::testsupport

#endif
