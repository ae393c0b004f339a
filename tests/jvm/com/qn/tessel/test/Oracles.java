package com.qn.tessel.test;

import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.interfaces.RSAPublicKey;
import java.util.Base64;
import java.util.Locale;

/**
 * Independent answers computed by the JVM alone (its MessageDigest, its BigInteger, a few lines
 * of RC4 written from the published algorithm), to compare with what the library returns.
 */
final class Oracles {
  private Oracles() {}

  static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.ISO_8859_1);
  }

  static String hex(byte[] bytes, boolean upper) {
    StringBuilder sb = new StringBuilder(bytes.length * 2);
    for (byte b : bytes) sb.append(String.format(upper ? "%02X" : "%02x", b & 0xff));
    return sb.toString();
  }

  static byte[] digest(String algorithm, byte[] data) throws Exception {
    return MessageDigest.getInstance(algorithm).digest(data);
  }

  static String md5Hex(String text) throws Exception {
    return hex(digest("MD5", ascii(text)), false);
  }

  /** What the hashed output types carry for a password and salt: MD5 hex, then MD5 hex of it plus the salt. */
  static String saltedHash(String password, String salt, char mode) throws Exception {
    String h2 = md5Hex(md5Hex(password) + salt);
    return mode == 'S' ? h2.substring(8, 24) : h2;
  }

  /** RC4 (no keystream dropped) of data under key. */
  static byte[] rc4(byte[] key, byte[] data) {
    int[] s = new int[256];
    for (int i = 0; i < 256; ++i) s[i] = i;
    for (int i = 0, j = 0; i < 256; ++i) {
      j = (j + s[i] + (key[i % key.length] & 0xff)) & 0xff;
      int t = s[i];
      s[i] = s[j];
      s[j] = t;
    }
    byte[] out = new byte[data.length];
    for (int k = 0, i = 0, j = 0; k < data.length; ++k) {
      i = (i + 1) & 0xff;
      j = (j + s[i]) & 0xff;
      int t = s[i];
      s[i] = s[j];
      s[j] = t;
      out[k] = (byte) (data[k] ^ s[(s[i] + s[j]) & 0xff]);
    }
    return out;
  }

  /** getNativeEncryptedPinCode's value for a challenge and a typed text: base64(RC4(SHA-1(challenge), text)). */
  static byte[] encryptedPinCode(byte[] challenge, String text) throws Exception {
    byte[] key = digest("SHA-1", challenge);
    return ascii(Base64.getEncoder().encodeToString(rc4(key, ascii(text))));
  }

  static String modulusHex(RSAPublicKey key) {
    return key.getModulus().toString(16).toUpperCase(Locale.ROOT);
  }

  private static void derLength(ByteArrayOutputStream out, int n) {
    if (n < 0x80) {
      out.write(n);
    } else if (n < 0x100) {
      out.write(0x81);
      out.write(n);
    } else {
      out.write(0x82);
      out.write(n >> 8);
      out.write(n & 0xff);
    }
  }

  private static byte[] derInteger(BigInteger v) {
    byte[] body = v.toByteArray();  // two's complement: a leading 00 when the top bit is set
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    out.write(0x02);
    derLength(out, body.length);
    out.write(body, 0, body.length);
    return out.toByteArray();
  }

  /** DER of SEQUENCE { INTEGER modulus, INTEGER exponent } (PKCS#1 RSAPublicKey). */
  static byte[] rsaPublicKeyDer(BigInteger modulus, BigInteger exponent) {
    byte[] n = derInteger(modulus);
    byte[] e = derInteger(exponent);
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    out.write(0x30);
    derLength(out, n.length + e.length);
    out.write(n, 0, n.length);
    out.write(e, 0, e.length);
    return out.toByteArray();
  }

  /** A key blob as the blob setters read it: a 20-byte header, then the given bytes reversed. */
  static byte[] keyBlob(byte[] bytesInKeyOrder) {
    byte[] blob = new byte[20 + bytesInKeyOrder.length];
    blob[0] = 0x06;  // PUBLICKEYBLOB
    blob[1] = 0x02;
    blob[5] = (byte) 0xA4;
    blob[8] = 'R';
    blob[9] = 'S';
    blob[10] = 'A';
    blob[11] = '1';
    for (int k = 0; k < bytesInKeyOrder.length; ++k) {
      blob[20 + k] = bytesInKeyOrder[bytesInKeyOrder.length - 1 - k];
    }
    return blob;
  }

  static String pkcs8Pem(PrivateKey key) {
    String b64 = Base64.getMimeEncoder(64, new byte[] {'\n'}).encodeToString(key.getEncoded());
    return "-----BEGIN PRIVATE KEY-----\n" + b64 + "\n-----END PRIVATE KEY-----\n";
  }
}
