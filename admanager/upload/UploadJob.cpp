#include "admanager/upload/UploadJob.h"

#include "admanager/htmlgen/AdBlockGenerator.h"
#include "admanager/htmlgen/AdBlockOutput.h"
#include "common/Cp932.h"
#include "common/FileOps.h"

#include "admanager/upload/KnownHosts.h"
#include "admanager/upload/Transport.h"
#include "common/Digest.h"

#include <curl/curl.h>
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
    batch.files.push_back({localPath, remote, std::nullopt});
    for (int i = 1; i <= pageFiles; ++i)
        batch.files.push_back({NumberedOutputPath(localPath, i), RemotePageName(remote, i), std::nullopt});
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
    std::string cipher = SshNameField(std::string_view(raw).substr(magic.size()));
    return !cipher.empty() && cipher != "none";
}

std::string SshFingerprint(const std::string& sha256Hex) {
    if (sha256Hex.size() != 64)
        return {};
    std::string raw;
    for (std::size_t i = 0; i < 64; i += 2) {
        auto nibble = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        int hi = nibble(sha256Hex[i]), lo = nibble(sha256Hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        raw += static_cast<char>(hi * 16 + lo);
    }
    std::string b64 = Digest::Base64(raw);
    while (!b64.empty() && b64.back() == '=')
        b64.pop_back();
    return "SHA256:" + b64;
}

void UploadJob::LogCause(const UploadFailure& failure) {
    if (failure && failure.cause != UploadCause::Stopped)
        LogText(Format(UploadTexts::kCause, failure.Text()));
}

UploadOutcome UploadJob::Run() {
    if (m_busy.exchange(true))
        return UploadOutcome::Refused;
    using namespace UploadTexts;
    Log(kStart);
    bool failed = false;
    const UploadRequest& req = m_request;
    m_sent.assign(req.batches.size(), false);
    m_batchFailures.assign(req.batches.size(), UploadFailure{});
    m_failure = {};
    m_peer = PeerIdentity();
    const FtpProtocol protocol = req.host.protocol;
    const bool sftp = protocol == FtpProtocol::Sftp;
    const bool tls = protocol == FtpProtocol::Ftps;

    Log(kConnecting);
    {
        std::unique_ptr<Transport> transport =
            sftp ? MakeSftpTransport(req, m_stop, m_peer) : MakeFtpTransport(req, m_stop, m_peer);
        auto connectFailed = [&](const char* why, UploadFailure failure) {
            if (why)
                Log(why);
            Log(kConnectFailed);
            m_failure = std::move(failure);
            LogCause(m_failure);
            failed = true;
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
        if (!transport) {
            Log(kSessionFailed);
            m_failure = {UploadCause::Other, {}};
            LogCause(m_failure);
            failed = true;
        } else if (tls && transport->TlsUnusable()) {
            connectFailed(kTlsUnavailable, {UploadCause::TlsFailed, {}});
        } else if (tls && !req.host.passive && !ActiveFtpsSupported()) {
            connectFailed(kTlsActiveBroken, {UploadCause::DataConnection, {}});
        } else if (sftp && !req.host.keyFile.empty() && ::access(Cp932::ToUtf8(req.host.keyFile).c_str(), R_OK) != 0) {
            connectFailed(kKeyFileMissing, {UploadCause::KeyFileUnreadable, {}});
        } else {
            if (tls)
                Log(kTlsStart);
            bool loggedIn = transport->Login();
            logPeer();
            if (!loggedIn) {
                UploadFailure why = transport->Failure();
                bool tlsBroke = why.cause == UploadCause::TlsFailed;
                connectFailed(tlsBroke && !m_peer.NeedsDecision() ? kTlsFailed : nullptr, why);
            } else {
                Log(kConnected);
                Log(kChangingDir);
                if (!transport->ChangeDirectory(req.host.directory)) {
                    const UploadFailure& why = transport->Failure();
                    // The move is logged once CWD went through, even when
                    // only the PWD check after it failed.
                    if (transport->EnteredDirectory())
                        LogText(Format(kDirChanged, Cp932::ToUtf8(req.host.directory)));
                    else
                        Log(kDirFailed);
                    m_failure = why;
                    LogCause(m_failure);
                    failed = true;
                } else {
                    LogText(Format(kDirChanged, Cp932::ToUtf8(req.host.directory)));
                    auto put = [&](const UploadFile& file, UploadFailure& why) {
                        Log(kUploading);
                        LogText(Format(kArrow, file.localPath, Cp932::ToUtf8(file.remoteName)));
                        bool ok = false;
                        std::string read;
                        if (m_stop.load()) {
                            why = {UploadCause::Stopped, {}};
                        } else if (!file.bytes && !FileOps::ReadWholeFile(file.localPath, read)) {
                            why = {UploadCause::LocalFile, {}};
                        } else if (UnsafeRemoteName(file.remoteName)) {
                            why = {UploadCause::UnsafeName, {}};
                        } else {
                            ok = transport->Put(file.remoteName, file.bytes ? *file.bytes : read);
                            if (!ok)
                                why = transport->Failure();
                        }
                        Log(ok ? kUploaded : kUploadFailed);
                        if (!ok)
                            LogCause(why);
                        return ok;
                    };
                    bool mainSent = false, mainFailed = false;
                    for (std::size_t b = 0; b < req.batches.size() && !m_stop.load(); ++b) {
                        const auto& files = req.batches[b].files;
                        std::vector<bool> filesSent(files.size(), false);
                        UploadFailure why;
                        if (files.empty()) {
                            failed = mainFailed = true;
                        } else if (!put(files[0], why)) {
                            failed = mainFailed = true;
                        } else {
                            filesSent[0] = true;
                            mainSent = true;
                            bool all = true;
                            for (std::size_t i = 1; i < files.size() && !m_stop.load(); ++i) {
                                UploadFailure pageWhy;
                                filesSent[i] = put(files[i], pageWhy);
                                if (!filesSent[i]) {
                                    all = false;
                                    if (!why)
                                        why = pageWhy;
                                }
                            }
                            if (m_stop.load() && !why && std::find(filesSent.begin(), filesSent.end(), false) != filesSent.end())
                                why = {UploadCause::Stopped, {}};
                            all = all && !why;
                            if (!all)
                                failed = true;
                            m_sent[b] = all;
                        }
                        if (!m_sent[b])
                            m_batchFailures[b] = why ? why : UploadFailure{UploadCause::Other, {}};
                        if (m_batchDone)
                            m_batchDone(b, filesSent);
                        // The batches after a lost connection are not tried: each
                        // would fail the same way.
                        if (transport->Lost()) {
                            for (std::size_t rest = b + 1; rest < req.batches.size(); ++rest)
                                m_batchFailures[rest] = {UploadCause::ConnectionLost, {}};
                            failed = failed || b + 1 < req.batches.size();
                            break;
                        }
                    }
                    // A connection that could not take a single block is
                    // dropped without the parting lines.
                    if (mainSent || !mainFailed) {
                        Log(kDisconnecting);
                        transport->Close();
                        Log(kDisconnected);
                    }
                }
            }
        }
    }
    for (std::size_t b = 0; b < req.batches.size(); ++b)
        if (!m_sent[b] && !m_batchFailures[b])
            m_batchFailures[b] = m_failure ? m_failure : UploadFailure{UploadCause::Stopped, {}};

    bool stopped = m_stop.exchange(false);
    Log(stopped ? kStopped : failed ? kError : kDone);
    // Cleared last: whoever waits on it may drop the sink once it is false.
    m_busy.store(false);
    if (stopped)
        return UploadOutcome::Stopped;
    return failed ? UploadOutcome::Failed : UploadOutcome::Succeeded;
}
