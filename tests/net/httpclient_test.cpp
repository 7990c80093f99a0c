/*
 * Runs net::HttpClient against a local TestServer, or a testnet::SilentServer that never answers,
 * and checks both the net::Response the client returns and what the server recorded through
 * requests(). Each test registers routes with Reply or server().Get before Start(), then
 * configures a fresh client before it makes the request. Failures are read through the message
 * text FailureOf returns, so the checks match exact texts or prefixes that name the server's host.
 * The cases cover headers, body bytes, the failure-status threshold, redirects, time-outs, the
 * reply-size limit, cancelling, charset decoding, header validation and TLS checks.
 */
#include "platform/net/httpclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "net/testserver.h"
#include "platform/error.h"
#include "support/failure.h"

using testnet::TestServer;
using testnet::Tls;
using testsupport::FailureOf;

namespace {

TEST(HttpClient, GetSendsItsHeadersAndReturnsStatusHeadersAndBody) {
  TestServer server;
  server.server().Get("/dados", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Resposta", "sim");
    res.set_content("corpo \xC3\xA9", "text/plain");
  });
  server.Start();

  net::HttpClient client;
  client.SetHeader("Accept", "text/plain");
  client.SetHeader("X-Pedido", "primeiro");
  client.SetHeader("x-pedido", "segundo");  // same name, other case: replaces
  const net::Response reply = client.Get(server.url("/dados?a=1"));

  EXPECT_EQ(reply.status, 201);
  // The reason phrase "Created" comes from the server for status 201, so the test shows the client
  // keeps the whole status line.
  EXPECT_EQ(reply.statusLine, "HTTP/1.1 201 Created");
  // The server set "X-Resposta" but the lookup uses lower case, so Response::Header must match
  // names without regard to case.
  EXPECT_EQ(reply.Header("x-resposta"), "sim");
  EXPECT_EQ(reply.body, "corpo \xC3\xA9");
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  // The query string reaches the server unchanged as part of the target.
  EXPECT_EQ(received[0].target, "/dados?a=1");
  EXPECT_EQ(received[0].Header("Accept"), "text/plain");
  // Only the later value arrives, and only once, so SetHeader replaces an earlier name that
  // differs only in case rather than adding a second header.
  EXPECT_EQ(received[0].Header("X-Pedido"), "segundo");
  EXPECT_EQ(received[0].headers.count("X-Pedido"), 1u);
}

TEST(HttpClient, PostSendsTheBodyBytesUnchanged) {
  TestServer server;
  server.Reply("POST", "/enviar", 200, "ok");
  server.Start();

  // The literal holds an embedded NUL and non-ASCII bytes; sizeof bytes - 1 drops only the
  // literal's own terminator, so the NUL inside stays in the body.
  static const char bytes[] = "{\"a\": \"\xC3\xA7\"}\n\x01\x00z";
  const QByteArray body(bytes, sizeof bytes - 1);
  net::HttpClient client;
  client.SetHeader("Content-Type", "application/json");
  EXPECT_EQ(client.Post(server.url("/enviar"), body).body, "ok");

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, body.toStdString());
  EXPECT_EQ(received[0].Header("Content-Type"), "application/json");
  // No Expect header means the client sends the body at once, without asking for a 100-continue
  // reply first.
  EXPECT_FALSE(received[0].HasHeader("Expect"));
}

TEST(HttpClient, StatusAtOrAboveTheFailureStatusRaisesWithTheHostAndStatusLine) {
  struct Case {
    int status;
    int failureStatus;
    bool fails;
  };
  // A request fails when status >= failureStatus; for example 499 passes under 500, 500 fails at
  // 500, 302 fails at 300 and 204 passes under 300.
  const Case cases[] = {{200, 500, false}, {404, 500, false}, {499, 500, false}, {500, 500, true},
                        {503, 500, true},  {401, 400, true},  {302, 300, true},  {204, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " with failure status " << c.failureStatus);
    TestServer server;
    server.Reply("GET", "/x", c.status, "{\"erro\": true}");
    server.Start();
    net::HttpClient client;
    client.SetFailureStatus(c.failureStatus);
    // The query carries a value that the failure message must not repeat, while the host and
    // status line must appear.
    const QString url = server.url("/x?senha=segredo");
    if (c.fails) {
      const QString message = FailureOf([&] { client.Get(url); });
      EXPECT_TRUE(message.contains(server.host())) << message.toStdString();
      EXPECT_TRUE(message.contains(QStringLiteral("HTTP/1.1 %1").arg(c.status))) << message.toStdString();
      EXPECT_FALSE(message.contains(QStringLiteral("segredo"))) << message.toStdString();
    } else {
      const net::Response reply = client.Get(url);
      EXPECT_EQ(reply.status, c.status);
      // Under HTTP a 204 reply carries no body, so only the status is compared there.
      if (c.status != 204) {
        EXPECT_EQ(reply.body, "{\"erro\": true}");
      }
    }
  }
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhenAsked) {
  TestServer server;
  // The redirect handler gives no status, and the later check expects 302 when redirects are not
  // followed.
  server.server().Get("/antigo",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/novo"); });
  server.Reply("GET", "/novo", 200, "destino");
  server.Start();

  net::HttpClient client;
  client.SetHeader("X-Pedido", "1");
  client.SetFollowRedirects(true);
  const net::Response followed = client.Get(server.url("/antigo"));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "destino");
  // Response::url reports where the reply finally came from, not the URL that was asked for.
  EXPECT_EQ(followed.url, server.url("/novo"));
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].target, "/novo");
  // Headers set on the client are sent again on the request that follows the redirect.
  EXPECT_EQ(received[1].Header("X-Pedido"), "1");

  client.SetFollowRedirects(false);
  EXPECT_EQ(client.Get(server.url("/antigo")).status, 302);
  // The two earlier requests plus one unfollowed request make three, so with redirects off /novo
  // is not fetched.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(HttpClient, AFailedConnectionRaisesNamingTheHost) {
  net::HttpClient client;
  // The test relies on nothing accepting connections on this port, so the connect itself fails.
  const QString host = QStringLiteral("127.0.0.1:%1").arg(testnet::ClosedPort());
  const QString message = FailureOf([&] { client.Get("http://" + host + "/v1/x"); });
  EXPECT_TRUE(message.startsWith(QStringLiteral("Não foi possível conectar ao servidor ") + host))
      << message.toStdString();
}

TEST(HttpClient, AServerThatNeverAnswersEndsInATimeOutAfterTheReadTimeOut) {
  testnet::SilentServer server;
  net::HttpClient client;
  client.SetConnectTimeout(5);
  // The connect time-out is longer than the read time-out, so only the 1 s read limit can produce
  // the "1 s" in the expected message.
  client.SetReadTimeout(1);
  // Were the read time-out not in force, this limit would end the request, with its own message.
  client.SetTotalTimeout(20);
  const QString message = FailureOf([&] { client.Get("http://" + server.host() + "/"); });
  EXPECT_TRUE(message.startsWith(
      QStringLiteral("Tempo esgotado: o servidor %1 não respondeu em 1 s.").arg(server.host())))
      << message.toStdString();
}

TEST(HttpClient, AReplyOverTheMaximumSizeIsRefusedWhileItArrives) {
  // kHuge is 50 MiB and kLimit 65536 bytes, which the message reports as "64 KB".
  constexpr size_t kHuge = 50 * 1024 * 1024;
  constexpr qint64 kLimit = 64 * 1024;
  const std::string block(64 * 1024, ' ');
  struct Case {
    const char* name;
    std::function<void(httplib::Response&, std::atomic<size_t>& sent)> reply;
    bool countsBody = true;
  };
  const Case cases[] = {
      {"length announced",
       [&](httplib::Response& res, std::atomic<size_t>& sent) {
         res.set_content_provider(kHuge, "application/json",
                                  [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                    // Each call writes at most one 64 KiB block and records offset
                                    // + n, so sent follows how far the server got.
                                    const size_t n = std::min(length, block.size());
                                    sent = offset + n;
                                    return sink.write(block.data(), n);
                                  });
       }},
      {"chunked, length unknown",
       [&](httplib::Response& res, std::atomic<size_t>& sent) {
         res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
           // The chunked provider ends the stream once kHuge bytes have gone out, so without the
           // limit the body would be 50 MiB long.
           if (offset >= kHuge) {
             sink.done();
             return true;
           }
           sent = offset + block.size();
           return sink.write(block.data(), block.size());
         });
       }},
      {"endless headers",
       [&](httplib::Response& res, std::atomic<size_t>&) {
         // 20000 headers of 200 bytes each make about 4 MB of headers before a two-byte body, so
         // the limit has to count header bytes; sent is never set here, hence countsBody is false.
         for (int i = 0; i < 20000; ++i)
           res.set_header("X-Enchimento-" + std::to_string(i), block.substr(0, 200));
         res.set_content("{}", "application/json");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<size_t> sent = 0;  // body bytes the server had handed to its socket
    TestServer server;
    server.server().Get("/grande",
                        [&](const httplib::Request&, httplib::Response& res) { c.reply(res, sent); });
    server.Start();
    net::HttpClient client;
    client.SetMaxReplySize(kLimit);
    const QString message = FailureOf([&] { client.Get(server.url("/grande")); });
    // The message is the same whether the size was announced, unknown or spent in headers.
    EXPECT_EQ(message,
              QStringLiteral("A resposta do servidor %1 foi recusada: passa do tamanho máximo de 64 KB.")
                  .arg(server.host()));
    if (c.countsBody) {
      // The transfer stopped early: at most what the sockets' buffers took went on after the limit.
      EXPECT_LT(sent.load(), kHuge / 4);
    }
  }
  // Up to the limit a reply is taken whole.
  TestServer server;
  // A body of 65536 - 1024 = 64512 bytes stays under the limit and must come back whole.
  server.Reply("GET", "/cabe", 200, std::string(kLimit - 1024, 'x'));
  server.Start();
  net::HttpClient client;
  client.SetMaxReplySize(kLimit);
  EXPECT_EQ(client.Get(server.url("/cabe")).body.size(), kLimit - 1024);
}

TEST(HttpClient, CancelFromAnotherThreadEndsTheRequestAtOnceAndForGood) {
  testnet::SilentServer server;
  net::HttpClient client;
  client.SetReadTimeout(60);  // a request the cancel did not end would end here, with another message
  // The canceller waits until the client has connected, so Cancel lands during a request already
  // under way; join follows FailureOf, so the thread is done before the checks run.
  std::thread canceller([&] {
    // Once the client has connected, the request is under way.
    EXPECT_TRUE(server.WaitForConnection());
    client.Cancel();
  });
  const QString message = FailureOf([&] { client.Get("http://" + server.host() + "/"); });
  canceller.join();
  EXPECT_EQ(message, QStringLiteral("A requisição ao servidor %1 foi cancelada.").arg(server.host()));
  // The cancelled state stays set after the failed request returns.
  EXPECT_TRUE(client.Cancelled());

  TestServer other;
  other.Reply("GET", "/", 200, "{}");
  other.Start();
  // A later request on the same client fails with the cancel message and never reaches the other
  // server, so a cancel cannot be undone.
  EXPECT_TRUE(FailureOf([&] { client.Get(other.url("/")); }).contains(QStringLiteral("cancelada")));
  EXPECT_TRUE(other.requests().empty());
}

TEST(HttpClientReply, TheBodyIsDecodedByTheCharsetThatContentTypeNames) {
  struct Case {
    const char* contentType;
    QByteArray body;
    QString text;  // empty: refused
  };
  const QByteArray latin1 =
      "S\xC3O PAULO \x80 \x93"
      "a\x94";  // Ã, then € and quotes in Windows-1252
  const QString fromLatin1 = QStringLiteral("SÃO PAULO € “a”");
  const QString utf8Text = QStringLiteral("SÃO PAULO € “a”");
  // The ISO-8859-1, latin1 and windows-1252 labels all expect fromLatin1, so the two Latin labels
  // decode like windows-1252; the UTF-8 BOM is dropped, the label and its parameter name are
  // matched without regard to case, quotes around the label are removed, and the label is found
  // after other parameters.
  const Case cases[] = {
      {"application/json", utf8Text.toUtf8(), utf8Text},
      {"application/json; charset=utf-8", utf8Text.toUtf8(), utf8Text},
      {"application/json;charset=\"UTF-8\"", "\xEF\xBB\xBF" + utf8Text.toUtf8(), utf8Text},
      {"application/json; charset=ISO-8859-1", latin1, fromLatin1},
      {"application/json; Charset=latin1", latin1, fromLatin1},
      {"text/plain; format=x; charset=windows-1252", latin1, fromLatin1},
      {"application/json; charset=us-ascii", "abc", "abc"},
      {"application/json; charset=utf-16le",
       QByteArray(reinterpret_cast<const char*>(utf8Text.utf16()), utf8Text.size() * 2), utf8Text},
      // Named UTF-8 but is not: the bad bytes show as such.
      {"application/json; charset=utf-8", "a\xC3(b", QStringLiteral("a\uFFFD(b")},
      // Names nothing and is not UTF-8: Latin-1 sent without saying so.
      {"application/json", latin1, fromLatin1},
      {"", latin1, fromLatin1},
      {"application/json; charset=x-desconhecido", "abc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    net::Response reply;
    reply.url = QStringLiteral("http://127.0.0.1:1/x");
    // An empty contentType sends no Content-Type header at all, rather than an empty one.
    if (*c.contentType) reply.headers.append({QByteArray("Content-Type"), QByteArray(c.contentType)});
    reply.body = c.body;
    // The refusal quotes the unknown label and the host with its port, without the scheme.
    if (c.text.isEmpty()) {
      EXPECT_EQ(FailureOf([&] { reply.Text(); }),
                QStringLiteral("A resposta do servidor 127.0.0.1:1 usa o conjunto de caracteres "
                               "\"x-desconhecido\", que o programa não reconhece."));
    } else {
      EXPECT_EQ(reply.Text(), c.text);
    }
  }
}

TEST(HttpClient, HeadersThatWouldBreakTheRequestAreRefused) {
  net::HttpClient client;
  // Values with CR or LF and names that hold a colon or are empty are refused when they are set,
  // before any request is made; both string and QByteArray values are checked.
  EXPECT_THROW(client.SetHeader("X-Valor", "a\r\nX-Outro: b"), orvo::Error);
  EXPECT_THROW(client.SetHeader("X-Valor", QByteArray("a\nb")), orvo::Error);
  EXPECT_THROW(client.SetHeader("X: Y", "v"), orvo::Error);
  EXPECT_THROW(client.SetHeader("", "v"), orvo::Error);
}

TEST(HttpClient, TlsVersionsAndCertificatesAreChecked) {
  const testnet::Certificates& certs = testnet::TestCertificates();
  struct Case {
    const char* name;
    Tls tls;
    QString cert, key;
    bool tls12Only;
    QString caFile;
    QString failure;  // start of the message; empty when the request must succeed
  };
  const QString refusedVersion = QStringLiteral("Falha na conexão segura com o servidor");
  const QString refusedCert = QStringLiteral("O certificado do servidor");
  // With tls12Only the client refuses a server that speaks only TLS 1.3, yet accepts it when that
  // option is off; a missing caFile falls back to the system store, which lacks the test CA and so
  // rejects the server.
  const Case cases[] = {
      {"TLS 1.2, trusted", Tls::V12, {}, {}, true, certs.caFile, {}},
      {"TLS 1.3 only, pinned", Tls::V13Only, {}, {}, true, certs.caFile, refusedVersion},
      {"TLS 1.3 only, not pinned", Tls::V13Only, {}, {}, false, certs.caFile, {}},
      {"TLS 1.1 only, pinned", Tls::V11Only, {}, {}, true, certs.caFile, refusedVersion},
      {"unknown CA", Tls::V12, certs.strangerCert, certs.strangerKey, true, certs.caFile, refusedCert},
      {"other host name", Tls::V12, certs.otherNameCert, certs.otherNameKey, true, certs.caFile, refusedCert},
      {"system's trusted certificates", Tls::V12, {}, {}, true, {}, refusedCert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.tls, c.cert, c.key);
    server.Reply("GET", "/", 200, "seguro");
    server.Start();
    if (c.tls == Tls::V11Only) {  // the refusal below must come from the client, not a broken server
      // SECLEVEL=0 lets OpenSSL offer TLS 1.1 at all, so this handshake shows that the server can
      // speak it.
      ASSERT_TRUE(testnet::OpenSslHandshake(server.port(), {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}));
    }

    net::HttpClient client;
    client.SetTls12Only(c.tls12Only);
    client.SetCAFile(c.caFile);
    if (c.failure.isEmpty()) {
      EXPECT_EQ(client.Get(server.url("/")).body, "seguro");
    } else {
      const QString message = FailureOf([&] { client.Get(server.url("/")); });
      // The expected prefix is followed by a space and the host, so the message must name the
      // server right after the reason.
      EXPECT_TRUE(message.startsWith(c.failure + " " + server.host())) << message.toStdString();
      // The handshake fails before any HTTP request is sent, so the server records nothing.
      EXPECT_TRUE(server.requests().empty());
    }
  }
}

}  // namespace
