// A fake update service for tests: a throwaway Ed25519 key pair, packages
// made as gzip tars, and a loopback HTTP server that publishes a release
// description and the package as the updater expects them.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "common/base64.h"
#include "shell/updater.h"
#include "testing/deadline.h"

namespace tolva::shell::fake_updates {

// Owns one OpenSSL key and frees it in the destructor; copying is deleted because two copies would
// free the same key. Each instance generates a fresh pair, so a second KeyPair can stand for a
// stranger.
class KeyPair {
 public:
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~KeyPair() { EVP_PKEY_free(key_); }
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;

  // The 152-character text the launcher's settings hold.
  std::string public_text() const {
    // A raw Ed25519 public key is 32 bytes. The text is then a 47-byte first line, 64 hex digits
    // and a newline, 112 bytes, which base64 turns into 38 groups of four: the 152 characters.
    unsigned char raw[32];
    std::size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &n);
    std::string text = "tolva update key, ed25519, id 0123456789abcdef\n";
    static const char* kHex = "0123456789abcdef";
    for (unsigned char b : raw) {
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    text += "\n";
    return common::base64_encode(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Returns the 64-byte signature in base64. Ed25519 does its own hashing, so the digest argument
  // stays null and the whole message goes through one EVP_DigestSign call.
  std::string sign(const std::vector<std::uint8_t>& bytes) const {
    std::vector<std::uint8_t> sig(64);
    std::size_t n = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &n, bytes.data(), bytes.size());
    EVP_MD_CTX_free(ctx);
    return common::base64_encode(sig);
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

// A gzip tar of the given entries (a name ending in "/" is a folder).
inline std::vector<std::uint8_t> package(const std::vector<std::pair<std::string, std::string>>& entries) {
  // libarchive writes straight into this buffer, so the compressed package has to fit in 1 MiB.
  std::vector<std::uint8_t> out(1 << 20);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& [name, body] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    bool dir = name.ends_with('/');
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    // Among the files only the program gets the execute bit, which the install test looks for
    // afterwards.
    archive_entry_set_perm(e, dir || name == "tolva-launcher" ? 0755 : 0644);
    // The tar header carries the size, so it is set before the header is written; a folder's body
    // text is ignored.
    archive_entry_set_size(e, dir ? 0 : la_int64_t(body.size()));
    archive_write_header(a, e);
    if (!dir) archive_write_data(a, body.data(), body.size());
    archive_entry_free(e);
  }
  // Closing flushes the tar trailer and the gzip stream, so `used` is final only after this and
  // the resize has to follow.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// Serves "/launcher-updates/latest.json" and "/pkg/tolva.tar.gz" on 127.0.0.1.
class Server {
 public:
  Server() {
    // Requests are answered off the test's thread, so each handler locks and reads the values
    // current at that moment. The count rises whatever status is sent.
    server_.Get("/launcher-updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++checks_;
      res.status = latest_status_;
      res.set_content(latest_, "application/json");
    });
    server_.Get("/pkg/tolva.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = package_status_;
      // The provider below still runs after this handler has returned and released the lock, so it
      // shares ownership of a copy; a later offer() cannot change a download under way.
      auto body = std::make_shared<std::string>(package_.begin(), package_.end());
      auto piece = piece_;
      if (with_length_) {
        res.set_content_provider(body->size(), "application/gzip",
                                 [body, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   // Called again from each new offset until the announced size is
                                   // sent: 10000 bytes in pieces of 1000 take ten calls.
                                   sink.write(body->data() + offset, std::min(length, piece));
                                   return true;
                                 });
      } else {
        res.set_chunked_content_provider("application/gzip",
                                         [body, piece](std::size_t offset, httplib::DataSink& sink) {
                                           // With no announced size, only done() tells the client
                                           // that the body has ended.
                                           if (offset >= body->size()) {
                                             sink.done();
                                             return true;
                                           }
                                           sink.write(body->data() + offset, std::min(body->size() - offset, piece));
                                           return true;
                                         });
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!tolva::testing::WaitUntil([this] { return server_.is_running(); }, std::chrono::seconds(30))) {
      // A constructor that throws gets no destructor call, and destroying a joinable std::thread
      // ends the program, so the thread is joined first.
      server_.stop();
      thread_.join();
      throw std::runtime_error("the test's update server did not start listening on port " + std::to_string(port_));
    }
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string endpoint() const { return base() + "/launcher-updates/latest.json"; }
  std::string package_url() const { return base() + "/pkg/tolva.tar.gz"; }

  // Offers `version` with `bytes` signed by `key` (or with the given signature).
  void offer(const std::string& version, const std::vector<std::uint8_t>& bytes, const KeyPair& key,
             std::optional<std::string> notes, std::optional<std::string> signature = std::nullopt) {
    nlohmann::ordered_json doc = {{"version", version}};
    // Without notes the field is left out altogether, not written as null.
    if (notes) doc["notes"] = *notes;
    doc["builds"] = {{{"platform", "linux-amd64"}, {"url", package_url()},
                      {"signature", signature ? *signature : key.sign(bytes)}}};
    // Both values change under one lock, so no request is answered between them. The statuses stay
    // as last set.
    std::lock_guard lock(mutex_);
    latest_ = doc.dump();
    package_ = bytes;
  }
  void set_latest(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    latest_ = std::move(body);
    latest_status_ = status;
  }
  void set_package_status(int status) {
    std::lock_guard lock(mutex_);
    package_status_ = status;
  }
  // Send the package in pieces of `piece` bytes, with or without a length.
  void set_pieces(std::size_t piece, bool with_length) {
    std::lock_guard lock(mutex_);
    piece_ = piece;
    with_length_ = with_length;
  }
  int checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Guards the fields declared below it; mutable so that the const checks() can lock it.
  mutable std::mutex mutex_;
  std::string latest_ = "{}";
  int latest_status_ = 200, package_status_ = 200, checks_ = 0;
  std::vector<std::uint8_t> package_;
  std::size_t piece_ = 4096;
  bool with_length_ = true;
};

}  // namespace tolva::shell::fake_updates
