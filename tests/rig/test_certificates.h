// Test rig: a test CA and server certificates made with the openssl command, for the TLS
// servers of the tests; a test trusts the CA through SSL_CERT_FILE.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace rig_certificates {

// ASSERT_EQ returns from this function only: a failed command is recorded, but the caller goes on
// to its next step. The shell splits the command, so paths in it must hold no spaces.
inline void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

} // namespace rig_certificates

// Make() writes "ca" and "other-ca", and the leaves "good" (localhost, 127.0.0.1),
// "wrong-name" (wrong.example, 127.0.0.2) and "untrusted" (signed by other-ca).
struct TEST_CERTIFICATES {
    // Empty until Make() sets it; the paths below are built on it.
    std::filesystem::path Dir;
    std::filesystem::path Ca() const { return Dir / "ca.pem"; }
    std::filesystem::path Cert(const std::string& name) const { return Dir / (name + ".pem"); }
    std::filesystem::path Key(const std::string& name) const { return Dir / (name + ".key"); }

    // Self-signed, and with -nodes the key has no passphrase, so openssl does not stop to ask for
    // one.
    void MakeCa(const std::string& name) {
        rig_certificates::Run(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj '/CN=Kestrel " +
            name + "' -keyout " + Key(name).string() + " -out " + Cert(name).string());
    }
    // The CA named by ca must have been made already, as its certificate and key sign this one.
    void MakeLeaf(const std::string& name, const std::string& ca, const std::string& names) {
        std::filesystem::path ext = Dir / (name + ".ext");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // openssl reads it.
        std::ofstream(ext) << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                           << "subjectAltName=" << names << "\n";
        std::filesystem::path csr = Dir / (name + ".csr");
        rig_certificates::Run(
            "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            " -subj /CN=server -keyout " +
            Key(name).string() + " -out " + csr.string());
        rig_certificates::Run("openssl x509 -req -days 2 -in " + csr.string() + " -CA " +
                              Cert(ca).string() + " -CAkey " + Key(ca).string() +
                              " -CAcreateserial -extfile " + ext.string() + " -out " +
                              Cert(name).string());
    }
    void Make() {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        Dir = std::filesystem::temp_directory_path() /
              ("kestrel-smtp-ca-" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir);
        MakeCa("ca");
        MakeCa("other-ca");
        // Each bad leaf differs from this one in one respect: "wrong-name" has the same CA but
        // other names, "untrusted" the same names but another CA.
        MakeLeaf("good", "ca", "DNS:localhost,IP:127.0.0.1");
        MakeLeaf("wrong-name", "ca", "DNS:wrong.example,IP:127.0.0.2");
        MakeLeaf("untrusted", "other-ca", "DNS:localhost,IP:127.0.0.1");
    }
};
