// AesEntryWriter.cpp -- AES entry payloads made with OpenSSL's primitives (libgcrypt's in the
// Windows cross-build, for which Debian has no OpenSSL).
#include "tests/support/AesEntryWriter.h"

#ifdef _WIN32
#include <gcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

#include <algorithm>
#include <stdexcept>

namespace ks::test {

namespace {

#ifdef _WIN32
// Turns an entry's compressed bytes into an AES-encrypted payload laid out as salt, two verifier
// bytes, ciphertext and a ten-byte authentication code, for the test writer to store as the
// entry's data. Key material comes from PBKDF2-HMAC-SHA1 with 1,000 iterations over the password
// and a salt made by NoiseBytes from the seed, so the same password and seed always give the same
// bytes. The first slice of that material keys AES in a counter mode built from single-block ECB
// calls, the second keys HMAC-SHA1 over the ciphertext, and the last two bytes become the
// verifier. Pbkdf2HmacSha1, TAesEcb and HmacSha1 exist twice with the same signatures, over
// libgcrypt when _WIN32 is defined and over OpenSSL otherwise, so AesEncryptPayload is the same
// code in both builds.
bool Pbkdf2HmacSha1(const std::string& Password, const Bytes& Salt, Bytes& Out) {
    // libgcrypt must be initialised by a version check before its first use; a null argument asks
    // for no minimum version.
    gcry_check_version(nullptr);
    // The number of derived bytes is taken from Out's size, so the caller sizes Out beforehand;
    // libgcrypt reports success as a zero error code.
    return gcry_kdf_derive(Password.data(), Password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1, Salt.data(),
                           Salt.size(), 1000, Out.size(), Out.data()) == 0;
}

class TAesEcb {
public:
    TAesEcb(const uint8_t* Key, size_t KeyLen) {
        // Any key length other than 16 or 24 selects AES-256; AesEncryptPayload only ever passes
        // 16, 24 or 32.
        const int Algo = KeyLen == 16   ? GCRY_CIPHER_AES128
                         : KeyLen == 24 ? GCRY_CIPHER_AES192
                                        : GCRY_CIPHER_AES256;
        if (gcry_cipher_open(&FHandle, Algo, GCRY_CIPHER_MODE_ECB, 0) != 0 ||
            gcry_cipher_setkey(FHandle, Key, KeyLen) != 0)
            throw std::runtime_error("AES key setup failed");
    }
    ~TAesEcb() { gcry_cipher_close(FHandle); }
    // ECB on exactly one 16-byte block is the bare AES block function, which is all the counter
    // mode needs.
    void Block(const uint8_t* In, uint8_t* Out) { gcry_cipher_encrypt(FHandle, Out, 16, In, 16); }

private:
    gcry_cipher_hd_t FHandle = nullptr;
};

void HmacSha1(const uint8_t* Key, size_t KeyLen, const Bytes& Data, uint8_t* Mac) {
    gcry_md_hd_t Md = nullptr;
    // The HMAC flag turns the digest handle into a keyed HMAC, so the key set next is used as the
    // MAC key.
    if (gcry_md_open(&Md, GCRY_MD_SHA1, GCRY_MD_FLAG_HMAC) != 0 || gcry_md_setkey(Md, Key, KeyLen) != 0)
        throw std::runtime_error("HMAC setup failed");
    gcry_md_write(Md, Data.data(), Data.size());
    const unsigned char* R = gcry_md_read(Md, GCRY_MD_SHA1);
    // The digest buffer belongs to the handle, so the 20 bytes are copied out before the handle is
    // closed.
    std::copy(R, R + 20, Mac);
    gcry_md_close(Md);
}
#else
// OpenSSL reports success as 1; every length is narrowed to int for this interface.
bool Pbkdf2HmacSha1(const std::string& Password, const Bytes& Salt, Bytes& Out) {
    return PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), Salt.data(),
                                  static_cast<int>(Salt.size()), 1000, static_cast<int>(Out.size()),
                                  Out.data()) == 1;
}

class TAesEcb {
public:
    TAesEcb(const uint8_t* Key, size_t KeyLen) {
        const EVP_CIPHER* ecb = KeyLen == 16   ? EVP_aes_128_ecb()
                                : KeyLen == 24 ? EVP_aes_192_ecb()
                                               : EVP_aes_256_ecb();
        FCtx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(FCtx, ecb, nullptr, Key, nullptr);
        // With padding off the context only ever processes whole blocks and no final call is
        // needed.
        EVP_CIPHER_CTX_set_padding(FCtx, 0);
    }
    ~TAesEcb() { EVP_CIPHER_CTX_free(FCtx); }
    void Block(const uint8_t* In, uint8_t* Out) {
        int outLen = 0;
        // One 16-byte input yields one 16-byte output, so the returned length is not looked at.
        EVP_EncryptUpdate(FCtx, Out, &outLen, In, 16);
    }

private:
    EVP_CIPHER_CTX* FCtx = nullptr;
};

void HmacSha1(const uint8_t* Key, size_t KeyLen, const Bytes& Data, uint8_t* Mac) {
    unsigned int macLen = 0;
    // SHA-1 gives 20 bytes, so Mac must have room for 20.
    HMAC(EVP_sha1(), Key, static_cast<int>(KeyLen), Data.data(), Data.size(), Mac, &macLen);
}
#endif

} // namespace

Bytes AesEncryptPayload(const std::string& Password, uint8_t Strength, std::span<const uint8_t> Compressed,
                        uint64_t Seed) {
    if (Strength < 1 || Strength > 3)
        throw std::invalid_argument("AES strength must be 1, 2 or 3");
    // For example, strength 2 gives a 24-byte key and so AES-192.
    const size_t keyLen = 8u + 8u * Strength; // 16, 24, 32
    // The salt is half the key length: 8, 12 or 16 bytes.
    const size_t saltLen = keyLen / 2;
    const Bytes salt = NoiseBytes(saltLen, Seed);

    // Layout of the derived bytes: the AES key in [0, keyLen), the HMAC key in [keyLen, 2*keyLen),
    // then two verifier bytes; strength 3 needs 66 bytes.
    Bytes derived(2 * keyLen + 2);
    if (!Pbkdf2HmacSha1(Password, salt, derived))
        throw std::runtime_error("PBKDF2 failed");

    // Counter mode by hand: ECB over the counter blocks 1, 2, 3, ... (little-endian).
    Bytes encrypted(Compressed.begin(), Compressed.end());
    {
        TAesEcb ecb(derived.data(), keyLen);
        // The counter starts at zero and is incremented before each use, so the first block is
        // encrypted with the value 1.
        uint8_t counter[16] = {};
        uint8_t stream[16];
        for (size_t pos = 0; pos < encrypted.size(); pos += 16) {
            // Carry propagates up only while a byte wraps to zero: a counter whose byte 0 is 0xFF
            // becomes byte 0 = 0x00 and byte 1 = 0x01.
            for (int i = 0; i < 16 && ++counter[i] == 0; ++i) {
            }
            ecb.Block(counter, stream);
            // The last block may be partial; a 20-byte payload XORs all 16 stream bytes into the
            // first block and only 4 into the second.
            for (size_t k = 0; k < 16 && pos + k < encrypted.size(); ++k)
                encrypted[pos + k] ^= stream[k];
        }
    }

    uint8_t mac[20];
    // The MAC is computed over the ciphertext, not the plaintext, with the second key slice.
    HmacSha1(derived.data() + keyLen, keyLen, encrypted, mac);

    Bytes out = salt;
    out.push_back(derived[2 * keyLen]);
    out.push_back(derived[2 * keyLen + 1]);
    out.insert(out.end(), encrypted.begin(), encrypted.end());
    // Only the first 10 of the 20 MAC bytes are kept.
    out.insert(out.end(), mac, mac + 10);
    return out;
}

// The closure owns its own copy of the password and ignores the entry info, so every entry given
// this transform gets the same salt for the same seed.
PayloadTransform AesPayload(std::string Password, uint8_t Strength, uint64_t Seed) {
    return [Password = std::move(Password), Strength, Seed](const EntryInfo&,
                                                            std::span<const uint8_t> Compressed) {
        return AesEncryptPayload(Password, Strength, Compressed, Seed);
    };
}

} // namespace ks::test
