package com.qn.tessel.test;

import com.qn.tessel.server.Cli;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Base64;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;

/**
 * The bank's side. Its two openers side by side: tessel_open (C++ on OpenSSL, run as a process)
 * and the command line of tessel-server.jar (JDK providers, run in this JVM), given the same
 * options and the output on stdin (never on a command line); exit codes and "field: value" lines
 * must agree. And independent answers computed by the JVM alone (its MessageDigest, its RC4
 * cipher, its key encoding), to compare with what the library returns.
 */
final class Bank {
  private Bank() {}

  static String cppTool;
  static String appKeyPem;
  static String encKeyPem;

  record Result(int exit, Map<String, String> fields, String stdout, String stderr) {
    String get(String field) {
      return fields.get(field);
    }
  }

  private static Result parse(int exit, byte[] stdout, byte[] stderr) {
    Map<String, String> fields = new TreeMap<>();
    for (String line : new String(stdout, StandardCharsets.UTF_8).split("\n")) {
      int colon = line.indexOf(": ");
      if (colon > 0) fields.put(line.substring(0, colon), line.substring(colon + 2));
    }
    return new Result(exit, fields, new String(stdout, StandardCharsets.ISO_8859_1),
        new String(stderr, StandardCharsets.UTF_8).trim());
  }

  static Result cpp(List<String> args, String output) throws Exception {
    List<String> cmd = new ArrayList<>(List.of(cppTool));
    cmd.addAll(args);
    Process p = new ProcessBuilder(cmd).start();
    try (var stdin = p.getOutputStream()) {
      stdin.write(output.getBytes(StandardCharsets.ISO_8859_1));
    } catch (java.io.IOException e) {
      // it stopped reading (an output over the cap): its answer is what counts
    }
    byte[] stdout = p.getInputStream().readAllBytes();
    return parse(p.waitFor(), stdout, p.getErrorStream().readAllBytes());
  }

  static Result java(List<String> args, String output) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    ByteArrayOutputStream err = new ByteArrayOutputStream();
    int exit = Cli.run(args.toArray(new String[0]), new ByteArrayInputStream(output.getBytes(StandardCharsets.ISO_8859_1)),
        new PrintStream(out, true, StandardCharsets.UTF_8), new PrintStream(err, true, StandardCharsets.UTF_8));
    return parse(exit, out.toByteArray(), err.toByteArray());
  }

  /** Both openers on the output of `type`: exit codes and printed lines must agree; returns the C++ result. */
  static Result open(int type, String output, boolean withEncKey, String... options) throws Exception {
    List<String> args = new ArrayList<>(List.of("--type", Integer.toString(type), "--key", appKeyPem));
    if (withEncKey) args.addAll(List.of("--enc-key", encKeyPem));
    args.addAll(Arrays.asList(options));
    args.add("-");
    Result c = cpp(args, output);
    Result j = java(args, output);
    Check.equal(c.exit(), j.exit(), "exit codes, type " + type + ": " + c.stderr() + " / " + j.stderr());
    Check.equal(c.stdout(), j.stdout(), "printed lines, type " + type + " " + String.join(" ", options));
    if (c.exit() == 3) Check.equal(c.stderr().replace("tessel_open", "tessel-server"), j.stderr(), "the one answer");
    return c;
  }

  // ---- oracles

  static String latin1(byte[] b) {
    return new String(b, StandardCharsets.ISO_8859_1);
  }

  static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.ISO_8859_1);
  }

  static String hex(byte[] bytes, boolean upper) {
    return upper ? HexFormat.of().withUpperCase().formatHex(bytes) : HexFormat.of().formatHex(bytes);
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

  static String pkcs8Pem(PrivateKey key) {
    String b64 = Base64.getMimeEncoder(64, new byte[] {'\n'}).encodeToString(key.getEncoded());
    return "-----BEGIN PRIVATE KEY-----\n" + b64 + "\n-----END PRIVATE KEY-----\n";
  }
}
