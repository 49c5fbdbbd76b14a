#include "admanager/upload/UploadJob.h"

#include "admanager/htmlgen/AdBlockGenerator.h"
#include "admanager/htmlgen/AdBlockOutput.h"
#include "common/Cp932.h"
#include "common/FileOps.h"

#include "admanager/upload/KnownHosts.h"
#include "common/Digest.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// CR, LF or NUL would end an FTP command early and start another.
bool SafeOnCommandLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

bool SafeHost(std::string_view host) {
    if (host.empty())
        return false;
    for (unsigned char c : host)
        if (c <= ' ' || c >= 0x7F || std::strchr("/?#@\\", c))
            return false;
    return true;
}

// Bytes of a remote path as they go into the URL; with the path taken as is,
// curl sends them back unchanged.
std::string EncodePath(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
        if (plain && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Format(const char* format, const std::string& a) {
    std::string out = format;
    out.replace(out.find("%s"), 2, a);
    return out;
}

std::string Format(const char* format, const std::string& a, const std::string& b) {
    std::string out = Format(format, a);
    out.replace(out.find("%s"), 2, b);
    return out;
}

bool IsIpLiteral(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::string NameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string text(data, len > 0 ? static_cast<std::size_t>(len) : 0);
    BIO_free(bio);
    return text;
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// The key type a host key blob names in its first field.
std::string KeyTypeOf(std::string_view blob) {
    if (blob.size() < 4)
        return {};
    std::uint32_t len = (std::uint32_t(static_cast<unsigned char>(blob[0])) << 24) |
                        (std::uint32_t(static_cast<unsigned char>(blob[1])) << 16) |
                        (std::uint32_t(static_cast<unsigned char>(blob[2])) << 8) |
                        std::uint32_t(static_cast<unsigned char>(blob[3]));
    if (len == 0 || len > 64 || len > blob.size() - 4)
        return {};
    std::string type(blob.substr(4, len));
    for (char c : type)
        if (c <= ' ' || c >= 0x7F)
            return {};
    return type;
}

std::uint16_t PortOf(const sockaddr& address) {
    if (address.sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One connection kept by one easy handle across its transfers.
class Session {
public:
    Session(const UploadRequest& request, const std::atomic<bool>& stop, PeerIdentity& peer)
        : m_stop(stop), m_peer(peer), m_protocol(request.host.protocol), m_pin(PinOf(request.host)),
          m_knownHosts(request.knownHostsPath) {
        InitCurlOnce();
        m_curl = curl_easy_init();
        if (!m_curl)
            return;
        const FtpHostEntry& host = request.host;
        m_hostName = host.host;
        std::string name = host.host;
        if (name.find(':') != name.npos && name.front() != '[')
            name = "[" + name + "]";
        long port = host.port == 0 ? DefaultPort(m_protocol) : host.port;
        m_port = port;
        m_usable = SafeHost(host.host) && port > 0 && port <= 65535 && SafeOnCommandLine(host.user) &&
                   SafeOnCommandLine(host.password);
        m_origin = std::string(Sftp() ? "sftp://" : "ftp://") + name + ":" + std::to_string(port);
        m_user = host.user;
        m_password = host.password;

        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, Sftp() ? "sftp" : "ftp");
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.c_str());
        if (Sftp()) {
            long auth = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
            if (!host.keyFile.empty()) {
                m_keyFile = Cp932::ToUtf8(host.keyFile);
                m_passphrase = request.passphrase;
                auth |= CURLSSH_AUTH_PUBLICKEY;
                curl_easy_setopt(m_curl, CURLOPT_SSH_PRIVATE_KEYFILE, m_keyFile.c_str());
                // Empty: the public half is derived from the private key.
                curl_easy_setopt(m_curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");
                curl_easy_setopt(m_curl, CURLOPT_KEYPASSWD, m_passphrase.c_str());
            }
            curl_easy_setopt(m_curl, CURLOPT_SSH_AUTH_TYPES, auth);
            curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYFUNCTION, &Session::CheckHostKey);
            curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYDATA, this);
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Discard);
        } else {
            m_passive = host.passive;
            if (host.passive) {
                curl_easy_setopt(m_curl, CURLOPT_FTPPORT, nullptr);
                // Behind NAT the address in a PASV reply is often a private one.
                curl_easy_setopt(m_curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
            } else {
                // Active mode on the control connection's own address, plain PORT.
                curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
                curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPRT, 0L);
            }
            // Names are relative to the directory we changed to; curl must not CWD on its own.
            curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
            if (m_protocol == FtpProtocol::Ftps) {
                // AUTH TLS before USER, PROT P for every data connection; no
                // fallback to plain text.
                curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
                curl_easy_setopt(m_curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
                // The certificate is checked by our own callback below, which
                // knows the pinned fingerprint; curl's check would only refuse.
                curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
                m_tlsUsable = curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &Session::SetUpTls) == CURLE_OK &&
                              OpenSslBackend();
                curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, this);
            }
        }
        curl_easy_setopt(m_curl, CURLOPT_PATH_AS_IS, 1L);
        const UploadTimeouts& t = request.timeouts;
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, t.connectSeconds);
        curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, t.responseSeconds);
        curl_easy_setopt(m_curl, CURLOPT_ACCEPTTIMEOUT_MS, t.responseSeconds * 1000);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, t.stalledSeconds);
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &Session::Progress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &Session::OpenSocket);
        curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &Session::Read);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    }
    ~Session() { Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Created() const { return m_curl != nullptr; }
    bool Sftp() const { return m_protocol == FtpProtocol::Sftp; }
    bool Tls() const { return m_protocol == FtpProtocol::Ftps; }
    // FTP over TLS cannot check certificates with this libcurl: refused rather
    // than sent unverified.
    bool TlsUnusable() const { return Tls() && !m_tlsUsable; }
    // Active mode's data connection would go unencrypted with this libcurl.
    bool ActiveTlsBroken() const { return Tls() && !m_passive && !ActiveFtpsSupported(); }
    bool KeyFileUnreadable() const { return Sftp() && !m_keyFile.empty() && ::access(m_keyFile.c_str(), R_OK) != 0; }
    // The last failure was TLS itself (refused AUTH TLS or a failed handshake).
    bool TlsFailed() const {
        return Tls() && (m_result == CURLE_USE_SSL_FAILED || m_result == CURLE_SSL_CONNECT_ERROR);
    }

    bool Login() {
        if (!m_usable)
            return false;
        if (Sftp()) {
            // The home directory's listing: connects, checks the host key and logs in.
            m_loggedIn = List("~/");
        } else {
            SetUrl(m_origin + "/");
            curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
            m_loggedIn = Perform();
        }
        return m_loggedIn;
    }

    // FTP: CWD then PWD, as two commands. SFTP keeps the directory for the
    // paths it sends and checks that it can be listed.
    bool ChangeDirectory(const std::string& directory, bool& pwdFailed) {
        pwdFailed = false;
        if (!Sftp()) {
            if (!Command("CWD " + directory))
                return false;
            pwdFailed = !Command("PWD");
            return true;
        }
        if (!SafeOnCommandLine(directory))
            return false;
        std::string prefix = !directory.empty() && directory[0] == '/' ? directory.substr(1) : "~/" + directory;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        m_directory = prefix;
        return List(prefix);
    }

    bool Put(const std::string& localPath, const std::string& remoteName) {
        if (!SafeOnCommandLine(remoteName) || !FileOps::ReadWholeFile(localPath, m_data))
            return false;
        m_sent = 0;
        SetUrl(m_origin + "/" + EncodePath(m_directory + remoteName));
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        if (!Sftp())
            curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_data.size()));
        bool ok = Perform();
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 0L);
        m_data.clear();
        return ok;
    }

    // Sends QUIT (or closes the SSH session) and closes the connection.
    void Close() {
        if (m_curl)
            curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }

private:
    static std::string PinOf(const FtpHostEntry& host) {
        return host.protocol == FtpProtocol::Sftp ? host.hostKeySha256 : host.certificateSha256;
    }

    static bool OpenSslBackend() {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info && info->ssl_version && std::string_view(info->ssl_version).starts_with("OpenSSL/");
    }

    void SetUrl(const std::string& url) {
        m_url = url;
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.c_str());
    }

    bool Command(const std::string& command) {
        if (!SafeOnCommandLine(command))
            return false;
        curl_slist* list = curl_slist_append(nullptr, command.c_str());
        if (!list)
            return false;
        SetUrl(m_origin + "/");
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, list);
        bool ok = Perform();
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(list);
        return ok;
    }

    // An SFTP directory listing, read and dropped.
    bool List(const std::string& directory) {
        SetUrl(m_origin + "/" + EncodePath(directory));
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, 1L);
        bool ok = Perform();
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, 0L);
        return ok;
    }

    bool Perform() {
        if (m_lost)
            return false;
        m_result = curl_easy_perform(m_curl);
        // Any new connection after the login starts in the login directory, not
        // ours. Passive mode's data connections count as connections too; for
        // those the socket callback alone tells them apart.
        long connects = 0;
        curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects);
        if (m_loggedIn && connects > 0 && !m_passive)
            m_lost = true;
        return m_result == CURLE_OK && !m_lost;
    }

    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Session*>(self)->m_stop.load() ? 1 : 0;
    }

    // Refuses a second connection to the server's port: curl would open one
    // silently after an error, logged in but back in the login directory. Data
    // connections of passive mode go to other ports and pass.
    static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
        auto* session = static_cast<Session*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN && session->m_loggedIn && PortOf(address->addr) == session->m_port) {
            session->m_lost = true;
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype, address->protocol);
    }

    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* session = static_cast<Session*>(self);
        std::size_t n = std::min(size * count, session->m_data.size() - session->m_sent);
        std::memcpy(buffer, session->m_data.data() + session->m_sent, n);
        session->m_sent += n;
        return n;
    }

    // Called by curl for every TLS connection (control and data): our own
    // certificate check replaces OpenSSL's, and a refusal ends the handshake.
    static CURLcode SetUpTls(CURL*, void* context, void* self) {
        auto* ctx = static_cast<SSL_CTX*>(context);
        SSL_CTX_set_default_verify_paths(ctx);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, &Session::CheckCertificate, self);
        return CURLE_OK;
    }

    static int CheckCertificate(X509_STORE_CTX* store, void* self) {
        auto* session = static_cast<Session*>(self);
        X509* cert = X509_STORE_CTX_get0_cert(store);
        if (!cert)
            return 0;
        PeerIdentity id;
        id.kind = PeerIdentity::Kind::Certificate;
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (!X509_digest(cert, EVP_sha256(), md, &len))
            return 0;
        id.sha256 = Digest::Hex(std::string_view(reinterpret_cast<const char*>(md), len));
        id.subject = NameText(X509_get_subject_name(cert));
        id.issuer = NameText(X509_get_issuer_name(cert));
        id.notBefore = TimeText(X509_get0_notBefore(cert));
        id.notAfter = TimeText(X509_get0_notAfter(cert));
        if (!session->m_pin.empty()) {
            id.trust = id.sha256 == session->m_pin ? PeerIdentity::Trust::Pinned : PeerIdentity::Trust::Changed;
        } else {
            const std::string& host = session->m_hostName;
            bool chain = X509_verify_cert(store) == 1;
            bool name = IsIpLiteral(host) ? X509_check_ip_asc(cert, host.c_str(), 0) == 1
                                          : X509_check_host(cert, host.data(), host.size(), 0, nullptr) == 1;
            id.trust = chain && name ? PeerIdentity::Trust::Verified : PeerIdentity::Trust::Unknown;
        }
        session->m_peer = id;
        return id.trust == PeerIdentity::Trust::Verified || id.trust == PeerIdentity::Trust::Pinned ? 1 : 0;
    }

    static int CheckHostKey(void* self, int, const char* key, std::size_t keyLength) {
        auto* session = static_cast<Session*>(self);
        std::string_view blob(key, keyLength);
        PeerIdentity id;
        id.kind = PeerIdentity::Kind::HostKey;
        id.sha256 = Digest::Sha256Hex(blob);
        id.keyType = KeyTypeOf(blob);
        id.keyBase64 = Digest::Base64(blob);
        std::string b64 = Digest::Base64(Digest::Sha256(blob));
        while (!b64.empty() && b64.back() == '=')
            b64.pop_back();
        id.sshFingerprint = "SHA256:" + b64;
        const std::string& known = session->m_knownHosts;
        std::string pattern = KnownHosts::HostPattern(session->m_hostName, static_cast<int>(session->m_port));
        if (id.keyType.empty()) {
            id.trust = PeerIdentity::Trust::Unknown;
        } else if (!session->m_pin.empty()) {
            id.trust = id.sha256 == session->m_pin ? PeerIdentity::Trust::Pinned : PeerIdentity::Trust::Changed;
            // Keeps our known hosts in line with a fingerprint the user imported.
            if (id.trust == PeerIdentity::Trust::Pinned && !known.empty() &&
                KnownHosts::Check(known, pattern, id.keyType, id.keyBase64) != KnownHosts::Match::Found)
                KnownHosts::Remember(known, pattern, id.keyType, id.keyBase64);
        } else if (!known.empty()) {
            switch (KnownHosts::Check(known, pattern, id.keyType, id.keyBase64)) {
            case KnownHosts::Match::Found:
                id.trust = PeerIdentity::Trust::Pinned;
                break;
            case KnownHosts::Match::Different:
                id.trust = PeerIdentity::Trust::Changed;
                break;
            case KnownHosts::Match::Missing:
                id.trust = PeerIdentity::Trust::Unknown;
                break;
            }
        } else {
            id.trust = PeerIdentity::Trust::Unknown;
        }
        session->m_peer = id;
        return id.trust == PeerIdentity::Trust::Pinned ? CURLKHMATCH_OK : CURLKHMATCH_MISMATCH;
    }

    const std::atomic<bool>& m_stop;
    PeerIdentity& m_peer;
    FtpProtocol m_protocol;
    std::string m_pin;
    std::string m_knownHosts;
    CURL* m_curl = nullptr;
    CURLcode m_result = CURLE_OK;
    bool m_usable = false;
    bool m_tlsUsable = true;
    bool m_loggedIn = false;
    bool m_lost = false;
    bool m_passive = false;
    long m_port = 0;
    std::string m_hostName;
    std::string m_origin;
    std::string m_directory; // SFTP: the directory's path, ending in '/'
    std::string m_url;
    std::string m_user;
    std::string m_password;
    std::string m_keyFile;
    std::string m_passphrase;
    std::string m_data;
    std::size_t m_sent = 0;
};

} // namespace

int PageFilesOf(const AdBlockResult& result) {
    return result.IsMultiPage() && result.pageCount > 0 ? result.pageCount : 0;
}

std::string RemoteMainName(const std::string& remoteName) {
    if (remoteName.size() > 1 && (remoteName[0] == '/' || remoteName[0] == '\\'))
        return remoteName.substr(1);
    return remoteName;
}

std::string RemotePageName(const std::string& remoteName, int page) {
    // Scanned by characters: a CP932 trail byte can be 0x5C, the backslash.
    std::size_t nameStart = 0;
    std::size_t dot = std::string::npos;
    for (std::size_t pos = 0; pos < remoteName.size(); pos += Cp932::CharLength(remoteName, pos)) {
        char c = remoteName[pos];
        if (Cp932::CharLength(remoteName, pos) != 1)
            continue;
        if (c == '/' || c == '\\') {
            nameStart = pos + 1;
            dot = std::string::npos;
        } else if (c == '.') {
            dot = pos;
        }
    }
    std::size_t extStart = dot == std::string::npos || dot < nameStart ? remoteName.size() : dot;
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", page);
    return remoteName.substr(0, extStart) + number + remoteName.substr(extStart);
}

UploadJob::UploadJob(UploadRequest request, UploadLogSink sink)
    : m_request(std::move(request)), m_sink(std::move(sink)) {}

void UploadJob::Log(const char* utf8) {
    LogText(utf8);
}

void UploadJob::LogText(const std::string& utf8) {
    if (m_sink)
        m_sink(utf8);
}

bool ActiveFtpsSupported() {
    // libcurl 7.87 and 7.88 accept the server's data connection in active mode
    // but never start TLS on it (fixed in 8.0).
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->version_num < 0x075700 || info->version_num >= 0x080000);
}

UploadBatch AdBlockBatch(const std::string& localPath, const std::string& remoteName, int pageFiles) {
    UploadBatch batch;
    std::string remote = RemoteMainName(remoteName);
    batch.files.push_back({localPath, remote});
    for (int i = 1; i <= pageFiles; ++i)
        batch.files.push_back({NumberedOutputPath(localPath, i), RemotePageName(remote, i)});
    return batch;
}

bool TrustPeer(FtpHostEntry& host, const PeerIdentity& identity, const std::string& knownHostsPath) {
    if (identity.kind == PeerIdentity::Kind::Certificate) {
        host.certificateSha256 = identity.sha256;
        return true;
    }
    if (identity.kind != PeerIdentity::Kind::HostKey)
        return true;
    host.hostKeySha256 = identity.sha256;
    if (knownHostsPath.empty() || identity.keyType.empty())
        return true;
    long port = host.port == 0 ? DefaultPort(host.protocol) : host.port;
    return KnownHosts::Remember(knownHostsPath, KnownHosts::HostPattern(host.host, static_cast<int>(port)),
                                identity.keyType, identity.keyBase64);
}

std::string FingerprintText(const PeerIdentity& identity) {
    if (identity.kind == PeerIdentity::Kind::HostKey)
        return identity.keyType + " " + identity.sshFingerprint + " (SHA-256: " + identity.sha256 + ")";
    return "SHA-256: " + identity.sha256;
}

bool KeyFileNeedsPassphrase(const std::string& path) {
    std::string text;
    if (!FileOps::ReadWholeFile(path, text) || text.size() > (1 << 20))
        return false;
    if (text.find("ENCRYPTED") != text.npos)
        return true; // PEM: "Proc-Type: 4,ENCRYPTED" or "BEGIN ENCRYPTED PRIVATE KEY"
    constexpr std::string_view begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    std::size_t at = text.find(begin);
    if (at == text.npos)
        return false;
    std::size_t end = text.find("-----END", at + begin.size());
    std::string b64;
    for (std::size_t i = at + begin.size(); i < std::min(end, text.size()); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            b64 += text[i];
    std::string raw;
    if (!Digest::FromBase64(b64, raw))
        return false;
    // "openssh-key-v1\0", then the cipher name as an SSH string: "none" when plain.
    constexpr std::string_view magic("openssh-key-v1\0", 15);
    if (!std::string_view(raw).starts_with(magic) || raw.size() < magic.size() + 4)
        return false;
    std::string cipher = KeyTypeOf(std::string_view(raw).substr(magic.size()));
    return !cipher.empty() && cipher != "none";
}

UploadOutcome UploadJob::Run() {
    if (m_busy.exchange(true))
        return UploadOutcome::Refused;
    using namespace UploadTexts;
    Log(kStart);
    m_stop.store(false);
    bool failed = false;
    const UploadRequest& req = m_request;
    m_sent.assign(req.batches.size(), false);
    m_peer = PeerIdentity();

    Log(kConnecting);
    {
        Session session(req, m_stop, m_peer);
        auto put = [&](const UploadFile& file) {
            Log(kUploading);
            LogText(Format(kArrow, file.localPath, Cp932::ToUtf8(file.remoteName)));
            bool ok = session.Put(file.localPath, file.remoteName);
            Log(ok ? kUploaded : kUploadFailed);
            return ok;
        };
        auto logPeer = [&] {
            const PeerIdentity& p = m_peer;
            using T = PeerIdentity::Trust;
            if (p.kind == PeerIdentity::Kind::Certificate) {
                if (p.trust == T::Verified || p.trust == T::Pinned)
                    Log(p.trust == T::Verified ? kCertVerified : kCertPinned);
                else if (p.NeedsDecision())
                    LogText(Format(p.trust == T::Changed ? kCertChanged : kCertUnknown, FingerprintText(p)));
            } else if (p.kind == PeerIdentity::Kind::HostKey) {
                LogText(Format(p.trust == T::Pinned    ? kHostKeyKnown
                               : p.trust == T::Changed ? kHostKeyChanged
                                                       : kHostKeyUnknown,
                               FingerprintText(p)));
            }
        };
        if (!session.Created()) {
            Log(kSessionFailed);
            failed = true;
        } else if (session.TlsUnusable()) {
            Log(kTlsUnavailable);
            Log(kConnectFailed);
            failed = true;
        } else if (session.ActiveTlsBroken()) {
            Log(kTlsActiveBroken);
            Log(kConnectFailed);
            failed = true;
        } else if (session.KeyFileUnreadable()) {
            Log(kKeyFileMissing);
            Log(kConnectFailed);
            failed = true;
        } else {
            if (session.Tls())
                Log(kTlsStart);
            bool loggedIn = session.Login();
            logPeer();
            if (!loggedIn) {
                if (session.TlsFailed() && !m_peer.NeedsDecision())
                    Log(kTlsFailed);
                Log(kConnectFailed);
                failed = true;
            } else {
                Log(kConnected);
                Log(kChangingDir);
                bool pwdFailed = false;
                if (!session.ChangeDirectory(req.host.directory, pwdFailed)) {
                    Log(kDirFailed);
                    failed = true;
                } else {
                    LogText(Format(kDirChanged, Cp932::ToUtf8(req.host.directory)));
                    if (pwdFailed) {
                        failed = true;
                    } else {
                        bool mainSent = false, mainFailed = false;
                        for (std::size_t b = 0; b < req.batches.size() && !m_stop.load(); ++b) {
                            const auto& files = req.batches[b].files;
                            if (files.empty() || !put(files[0])) {
                                failed = mainFailed = true;
                                continue;
                            }
                            mainSent = true;
                            bool all = true;
                            for (std::size_t i = 1; i < files.size() && !m_stop.load(); ++i)
                                if (!put(files[i]))
                                    all = false;
                            all = all && !m_stop.load();
                            if (!all)
                                failed = true;
                            m_sent[b] = all;
                        }
                        // A connection that could not take a single block is
                        // dropped without the parting lines.
                        if (mainSent || !mainFailed) {
                            Log(kDisconnecting);
                            session.Close();
                            Log(kDisconnected);
                        }
                    }
                }
            }
        }
    }

    bool stopped = m_stop.exchange(false);
    Log(stopped ? kStopped : failed ? kError : kDone);
    // Cleared last: whoever waits on it may drop the sink once it is false.
    m_busy.store(false);
    if (stopped)
        return UploadOutcome::Stopped;
    return failed ? UploadOutcome::Failed : UploadOutcome::Succeeded;
}
