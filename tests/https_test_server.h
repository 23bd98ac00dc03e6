// A small HTTPS server on 127.0.0.1 for tests, with a self-signed
// certificate made when it starts. Each request is handed to the test's
// handler, which writes the raw response (so it can lie about sizes, stop
// early or drip slowly); the connection closes after it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::testing {

// Serves HTTPS on a loopback port picked by the system, one thread accepting and one more per
// client. A client thread does the TLS handshake, reads the request head, records its path and
// then runs the test's handler on a connection that wraps the TLS session. The certificate, the
// TLS context and the listener must be ready before the accepting thread starts. The mutex guards
// the recorded paths and the list of client threads, but is not held while a handler runs, so
// handlers may overlap and must protect what they share.
class HttpsConnection {
 public:
  explicit HttpsConnection(SSL* ssl) : ssl_(ssl) {}
  bool write(const std::string& bytes) {
    // An empty string counts as written without a call, since SSL_write does not report success
    // for zero bytes.
    return bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }
  // A complete response with its Content-Length.
  void respond(int status, const std::string& body, const std::string& headers = "") {
    // The blank line that ends the head follows the extra headers directly, so each extra header
    // must bring its own CRLF, as redirect does.
    write("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n" + headers + "\r\n" + body);
  }
  void redirect(const std::string& location) { respond(302, "", "Location: " + location + "\r\n"); }

 private:
  // Borrowed: serve frees the session once the handler returns, so a handler must not keep the
  // connection.
  SSL* ssl_;
};

class HttpsTestServer {
 public:
  using Handler = std::function<void(const std::string& path, HttpsConnection& connection)>;

  HttpsTestServer(const std::string& certificate_file, Handler handler) : handler_(std::move(handler)) {
    // Applies to the whole process and stays in force after the server is gone.
    std::signal(SIGPIPE, SIG_IGN);  // the client may go away mid-response
    make_certificate(certificate_file);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    // The port was left at 0 for the system to choose, so the real number has to be read back
    // after the bind.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started in the body rather than in the initialiser list, because the loop uses members
    // declared after acceptor_.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~HttpsTestServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) worker.join();
    SSL_CTX_free(context_);
  }

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy, so a test can look at it while clients are still being served. A path is
  // recorded before its handler runs, so it is listed by the time the client has a response.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void make_certificate(const std::string& file) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Begins an hour in the past, so the certificate is already valid when a client checks it at
    // once.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600 * 24);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
    // The client matches the address against the alternative name, and CA:TRUE lets the
    // certificate act as its own issuer.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(certificate, extension, -1);
      X509_EXTENSION_free(extension);
    }
    // The signature covers the name, dates and extensions, so it comes after all of them.
    X509_sign(certificate, key, EVP_sha256());
    FILE* out = std::fopen(file.c_str(), "w");
    // Only the certificate goes to the file; the private key stays in memory.
    PEM_write_X509(out, certificate);
    std::fclose(out);
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate);
    SSL_CTX_use_PrivateKey(context_, key);
    // The context holds its own references to both, so these can be dropped.
    X509_free(certificate);
    EVP_PKEY_free(key);
  }

  void accept_loop() {
    while (!stopping_) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    // A client that breaks off the handshake, for instance because it rejects the certificate,
    // leaves no recorded path and never reaches the handler.
    if (SSL_accept(ssl) > 0) {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      auto space = request.find(' ');
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters from position
      // 4 give "/a".
      std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
      }
      HttpsConnection connection(ssl);
      handler_(path, connection);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(client);
  }

  Handler handler_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
};

}  // namespace tavrin::testing
