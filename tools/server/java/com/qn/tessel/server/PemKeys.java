package com.qn.tessel.server;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.GeneralSecurityException;
import java.security.KeyFactory;
import java.security.PrivateKey;
import java.security.spec.PKCS8EncodedKeySpec;
import java.util.Arrays;
import java.util.Base64;

/**
 * Reads RSA private keys from PEM text: PKCS#8 ("PRIVATE KEY") or the traditional PKCS#1 form
 * ("RSA PRIVATE KEY"), with any text before the block. The text is handled as bytes and wiped;
 * services that keep keys in a key store pass those keys to {@link TesselOpener.Builder} directly.
 */
public final class PemKeys {
  private PemKeys() {}

  private static final byte[] BEGIN_PKCS8 = ascii("-----BEGIN PRIVATE KEY-----");
  private static final byte[] END_PKCS8 = ascii("-----END PRIVATE KEY-----");
  private static final byte[] BEGIN_PKCS1 = ascii("-----BEGIN RSA PRIVATE KEY-----");
  private static final byte[] END_PKCS1 = ascii("-----END RSA PRIVATE KEY-----");

  private static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.US_ASCII);
  }

  /**
   * Reads a PEM file.
   *
   * @param path the file
   * @return the key
   * @throws IOException when the file cannot be read
   * @throws GeneralSecurityException when it holds no RSA private key
   */
  public static PrivateKey read(Path path) throws IOException, GeneralSecurityException {
    byte[] bytes = Files.readAllBytes(path);
    try {
      return parse(bytes);
    } finally {
      Bytes.wipe(bytes);
    }
  }

  private static int indexOf(byte[] text, byte[] what, int from) {
    outer:
    for (int k = Math.max(0, from); k + what.length <= text.length; ++k) {
      for (int j = 0; j < what.length; ++j) {
        if (text[k + j] != what[j]) continue outer;
      }
      return k;
    }
    return -1;
  }

  /**
   * Parses PEM text given as bytes (not kept; wipe yours).
   *
   * @param pem the text
   * @return the key
   * @throws GeneralSecurityException when it holds no RSA private key
   */
  public static PrivateKey parse(byte[] pem) throws GeneralSecurityException {
    boolean pkcs1 = false;
    int begin = indexOf(pem, BEGIN_PKCS8, 0);
    byte[] end = END_PKCS8;
    if (begin < 0) {
      begin = indexOf(pem, BEGIN_PKCS1, 0);
      end = END_PKCS1;
      pkcs1 = true;
    }
    final int stop = begin < 0 ? -1 : indexOf(pem, end, begin);
    if (stop < 0) throw new GeneralSecurityException("not a PEM RSA private key");
    int bodyFrom = begin;
    while (bodyFrom < stop && pem[bodyFrom] != '\n') ++bodyFrom;
    byte[] body = Arrays.copyOfRange(pem, Math.min(bodyFrom + 1, stop), stop);
    byte[] der;
    try {
      der = Base64.getMimeDecoder().decode(body);
    } catch (IllegalArgumentException e) {
      // No cause: its message quotes a character of the key.
      throw new GeneralSecurityException("PEM body is not base64");
    } finally {
      Bytes.wipe(body);
    }
    byte[] pkcs8 = pkcs1 ? wrapPkcs1(der) : der;
    try {
      return KeyFactory.getInstance("RSA").generatePrivate(new PKCS8EncodedKeySpec(pkcs8));
    } finally {
      Bytes.wipe(der, pkcs8);
    }
  }

  /** PrivateKeyInfo { version 0, rsaEncryption with NULL parameters, OCTET STRING { der } }. */
  private static byte[] wrapPkcs1(byte[] der) {
    final byte[] algorithm = {0x02, 0x01, 0x00, 0x30, 0x0D, 0x06, 0x09, 0x2A, (byte) 0x86, 0x48, (byte) 0x86,
      (byte) 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
    byte[] octets = tlv(0x04, der);
    byte[] body = Arrays.copyOf(algorithm, algorithm.length + octets.length);
    System.arraycopy(octets, 0, body, algorithm.length, octets.length);
    byte[] out = tlv(0x30, body);
    Bytes.wipe(octets, body);
    return out;
  }

  private static byte[] tlv(int tag, byte[] value) {
    final int n = value.length;
    final int lengthBytes = n < 0x80 ? 0 : n < 0x100 ? 1 : n < 0x10000 ? 2 : 3;
    byte[] out = new byte[2 + lengthBytes + n];
    out[0] = (byte) tag;
    out[1] = (byte) (lengthBytes == 0 ? n : 0x80 | lengthBytes);
    for (int k = 0; k < lengthBytes; ++k) out[2 + k] = (byte) (n >>> (8 * (lengthBytes - 1 - k)));
    System.arraycopy(value, 0, out, 2 + lengthBytes, n);
    return out;
  }
}
