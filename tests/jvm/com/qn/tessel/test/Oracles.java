package com.qn.tessel.test;

import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.security.KeyFactory;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.RSAPublicKeySpec;
import java.util.Arrays;
import java.util.Base64;
import java.util.Locale;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;

/**
 * Independent answers computed by the JVM alone (its MessageDigest, its RC4 cipher, its RSA key
 * encoding), to compare with what the library returns.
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

  /** getNativeEncryptedPinCode's value for a challenge and a typed text: base64(RC4(SHA-1(challenge), text)). */
  static byte[] encryptedPinCode(byte[] challenge, String text) throws Exception {
    Cipher rc4 = Cipher.getInstance("ARCFOUR");  // RC4, no keystream dropped
    rc4.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(digest("SHA-1", challenge), "ARCFOUR"));
    return ascii(Base64.getEncoder().encodeToString(rc4.doFinal(ascii(text))));
  }

  static String modulusHex(RSAPublicKey key) {
    return key.getModulus().toString(16).toUpperCase(Locale.ROOT);
  }

  /** Where the content of the DER element at `at` starts, and where the element ends. */
  private static int[] element(byte[] der, int at) {
    int length = der[at + 1] & 0xff;
    int start = at + 2;
    if (length >= 0x80) {
      int count = length & 0x7f;
      length = 0;
      for (int k = 0; k < count; ++k) length = (length << 8) | (der[start++] & 0xff);
    }
    return new int[] {start, start + length};
  }

  /**
   * DER of SEQUENCE { INTEGER modulus, INTEGER exponent } (PKCS#1 RSAPublicKey), as the JDK
   * encodes it inside the BIT STRING of a SubjectPublicKeyInfo.
   */
  static byte[] rsaPublicKeyDer(BigInteger modulus, BigInteger exponent) throws Exception {
    byte[] spki = KeyFactory.getInstance("RSA").generatePublic(new RSAPublicKeySpec(modulus, exponent)).getEncoded();
    int algorithm = element(spki, 0)[0];
    int bitString = element(spki, algorithm)[1];
    return Arrays.copyOfRange(spki, element(spki, bitString)[0] + 1, spki.length);  // after the unused-bits byte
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
