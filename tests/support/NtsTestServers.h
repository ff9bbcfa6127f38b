#pragma once
// NTS servers for tests, on loopback only:
// - NtsCertificates: the test certificates (nts-certs.sh), made once per process;
// - ChronyNtsServer: chronyd as an NTS-KE and NTS NTP server. On Linux the object starts
//   and stops it (nts-chronyd.sh), never touching the clock; on Windows (the tests under
//   wine) it is the one that the test run started on the Linux side beforehand and named
//   in SARNOVIK_NTS_SERVER ("KE_PORT NTP_PORT CA_FILE"), with the offset +2.5s.
// Failures to set up raise std::runtime_error with a message that says what is missing.

#include <cstdint>
#include <string>

namespace ntstest {

// The folder with the certificates: server, other-ca, wrong-name, expired, future (each
// NAME.pem and NAME.key). SARNOVIK_NTS_CERT_DIR names one made beforehand; otherwise
// nts-certs.sh makes them in a temporary folder (removed at exit).
const std::string& CertificateDir();
std::string CertificatePem(const std::string& name);
std::string CertificateKey(const std::string& name);

struct NtsServerEndpoints {
    std::uint16_t kePort = 0;
    std::uint16_t ntpPort = 0;
    std::string caFile;  // the trusted authority for its certificate
};

class ChronyNtsServer {
public:
    // offset: a faketime offset of the server's clock ("+2.5s"), empty for none.
    explicit ChronyNtsServer(const std::string& offset = "+2.5s");
    ~ChronyNtsServer();
    ChronyNtsServer(const ChronyNtsServer&) = delete;
    ChronyNtsServer& operator=(const ChronyNtsServer&) = delete;

    const NtsServerEndpoints& Endpoints() const { return endpoints_; }
    // The server's log so far (chronyd -d writes it to stderr).
    std::string Log() const;

private:
    bool Start(const std::string& offset, std::string& why);
    void Stop();

    std::string dir_;
    int pid_ = -1;
    NtsServerEndpoints endpoints_;
};

// One chronyd 2.5 s ahead for the whole test program, started at the first call: starting
// it takes a while. A start that failed raises its reason again at every call.
ChronyNtsServer& SharedChronyNtsServer();

}  // namespace ntstest
