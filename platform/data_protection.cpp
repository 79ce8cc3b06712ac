/*
 * Seals and opens byte strings with a key that is read from its file for each call and wiped
 * afterwards. Protect creates the key when the file is missing, then Seal lays out nonce, cipher
 * text and tag in one string. Unprotect only reads the key, since a newly made one could not open
 * anything sealed before, and Open takes the same layout apart.
 */
#include "platform/data_protection.h"

#include "platform/atomic_file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Wiped when it goes out of scope, so the key does not linger in freed memory.
struct MachineKey {
    std::array<unsigned char, PROTECT_KEY_SIZE> Bytes{};
    // A plain memset on an object about to die may be optimised away; OPENSSL_cleanse is not.
    ~MachineKey() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() {
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

int ReadKey(const std::string& keyFile, MachineKey& key) {
    int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    unsigned char extra = 0;
    ssize_t got = ::read(fd, key.Bytes.data(), key.Bytes.size());
    int error = got < 0 ? errno : 0;
    // Exactly the key's size: a shorter or longer file is not a key of ours.
    if (!error && (got != static_cast<ssize_t>(key.Bytes.size()) || ::read(fd, &extra, 1) != 0))
        error = EINVAL;
    ::close(fd);
    return error;
}

// Writes a fresh key beside keyFile and links it into place: link() never replaces an existing
// file, so a key another process made first wins and is the one used.
int CreateKey(const std::string& keyFile) {
    MachineKey key;
    if (RAND_priv_bytes(key.Bytes.data(), static_cast<int>(key.Bytes.size())) != 1) return EIO;
    std::error_code ec;
    // The error code is not examined: if the folder is still missing, mkstemp below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(keyFile).parent_path(), ec);
    std::string pattern = keyFile + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    int error = ::fchmod(fd, 0600) != 0 ? errno : 0;
    if (!error) error = WriteAllBytes(fd, key.Bytes.data(), key.Bytes.size());
    // Synced before the link is made, so that the final name does not appear for a key whose bytes
    // are not yet on the disk.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    // EEXIST counts as success: another process was first, and its key stays.
    if (!error && ::link(temp.data(), keyFile.c_str()) != 0 && errno != EEXIST) error = errno;
    ::unlink(temp.data());
    return error;
}

int LoadOrCreateKey(const std::string& keyFile, MachineKey& key) {
    int error = ReadKey(keyFile, key);
    // Only a missing file leads to a new key. One that is unreadable or has the wrong size is
    // reported, because replacing it would make everything sealed with it impossible to open.
    if (error != ENOENT) return error;
    error = CreateKey(keyFile);
    // Reads the file back even after creating it, since the key that ended up there may be another
    // process's.
    return error ? error : ReadKey(keyFile, key);
}

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

bool Seal(const MachineKey& key, std::string_view plain, std::string& sealed) {
    // Five plain bytes give 33: the nonce in bytes 0 to 11, the cipher text in 12 to 16 and the
    // tag in 17 to 32.
    sealed.assign(plain.size() + PROTECT_OVERHEAD, '\0');
    unsigned char* nonce = Bytes(sealed);
    unsigned char* body = nonce + PROTECT_NONCE_SIZE;
    unsigned char* tag = body + plain.size();
    // GCM loses its protection when a nonce is used twice under one key, so each sealing draws a
    // new one.
    if (RAND_bytes(nonce, PROTECT_NONCE_SIZE) != 1) return false;
    CipherContext ctx = NewContext();
    int length = 0;
    // The order is fixed: the tag can be fetched only after the final step. GCM does not pad, so
    // the cipher text is as long as the plain text.
    return ctx &&
           EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes.data(), nonce) &&
           EVP_EncryptUpdate(ctx.get(), body, &length, Bytes(plain),
                             static_cast<int>(plain.size())) &&
           EVP_EncryptFinal_ex(ctx.get(), body + length, &length) &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, PROTECT_TAG_SIZE, tag);
}

bool Open(const MachineKey& key, std::string_view sealed, std::string& plain) {
    const unsigned char* nonce = Bytes(sealed);
    const unsigned char* body = nonce + PROTECT_NONCE_SIZE;
    // The caller must have checked that sealed holds at least PROTECT_OVERHEAD bytes; with fewer,
    // this unsigned subtraction would wrap round to a huge size.
    size_t size = sealed.size() - PROTECT_OVERHEAD;
    plain.assign(size, '\0');
    CipherContext ctx = NewContext();
    int length = 0;
    // The tag is handed over before the final step, which does the comparison. Text is already in
    // plain by then, so it must not be used unless this returns true.
    return ctx &&
           EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes.data(), nonce) &&
           EVP_DecryptUpdate(ctx.get(), Bytes(plain), &length, body, static_cast<int>(size)) &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, PROTECT_TAG_SIZE,
                               const_cast<unsigned char*>(body + size)) &&
           EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + length, &length) > 0;
}

} // namespace

int Protect(const std::string& keyFile, std::string_view plain, std::string& sealed) {
    MachineKey key;
    int error = LoadOrCreateKey(keyFile, key);
    if (error) return error;
    if (!Seal(key, plain, sealed)) {
        sealed.clear();
        return EIO;
    }
    return 0;
}

std::optional<std::string> Unprotect(const std::string& keyFile, std::string_view sealed) {
    MachineKey key;
    if (sealed.size() < PROTECT_OVERHEAD || ReadKey(keyFile, key) != 0) return std::nullopt;
    std::string plain;
    if (!Open(key, sealed, plain)) {
        // What was decrypted failed the check, so it is wiped instead of being left in freed
        // memory.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}
