/*
 * Serves the files of one folder over HTTP on the loopback interface for the integration tests,
 * from a worker object that runs in its own thread. The MediaServer constructor moves the worker
 * to that thread and blocks until listen() hands back the chosen port. Each connection's bytes
 * collect per socket until a blank line ends a request head. answer() turns that head into a 404,
 * 416, 200 or 206 reply, or, for a GET under /live/, an endless stream. Streaming sockets are
 * tracked so endLiveStreams() can cut them, and the worker is deleted when the thread finishes.
 */
#include "integration/MediaServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// Its slots and lambdas use the worker as context object, so after moveToThread they all run in
// the server thread, and m_pending and m_live are touched only there.
class MediaServerWorker : public QObject {
public:
    explicit MediaServerWorker(const QString &root) : m_root(root) {}

    quint16 listen() {
        // Created inside listen(), which runs in the server thread, and parented to the worker, so
        // the server lives in that thread and is deleted with the worker.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &MediaServerWorker::accept);
        // Port 0 lets the system pick a free port; a failed listen yields 0, which the constructor
        // stores as the port.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

private:
    void accept() {
        // One newConnection signal may stand for several queued connections, so all of them are
        // drained.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // Drops the socket's unfinished bytes so the hash keeps no key for a deleted socket;
            // deleteLater because this runs inside the socket's own signal.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // Answers every complete request buffered on the connection.
    void serve(QTcpSocket *socket) {
        // The first read from a socket creates its empty buffer here.
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        for (;;) {
            // Loops so pipelined requests are all answered, and keeps a partial head for the next
            // readyRead: with "GET /a HTTP/1.1\r\n\r\nGET /b" buffered, /a is answered and "GET
            // /b" waits.
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = pending.left(end);
            // end + 4 also removes the blank line, so the next search starts at the next request.
            pending.remove(0, end + 4);
            if (!answer(socket, head)) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    // Returns whether the connection stays open.
    bool answer(QTcpSocket *socket, const QByteArray &head) {
        // Splits on '\n' and trims each line, which also drops the '\r' of each CRLF.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const QByteArray method = request.value(0);
        bool keepAlive = true;
        QByteArray range;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Header names are compared case-insensitively; with several Range headers the last
            // one is used.
            if (name == "connection" && value.toLower() == "close")
                keepAlive = false;
            else if (name == "range")
                range = value;
        }

        // The query string is cut off before percent-decoding, so "/a%20b.mp3?x=1" becomes "/a
        // b.mp3".
        QString path = QUrl::fromPercentEncoding(request.value(1).split('?').value(0));
        const bool live = path.startsWith(QLatin1String("/live/"));
        // Removing five characters keeps the leading slash: "/live/tone.mp3" maps to m_root +
        // "/tone.mp3".
        if (live)
            path.remove(0, 5);
        const QFileInfo file(m_root + path);
        if ((method != "GET" && method != "HEAD") || path.contains(QLatin1String("..")) ||
            !file.isFile()) {
            send(socket, "404 Not Found", {}, "Not found\n", true);
            return keepAlive;
        }

        QFile media(file.filePath());
        if (!media.open(QIODevice::ReadOnly)) {
            send(socket, "404 Not Found", {}, "Not found\n", true);
            return keepAlive;
        }
        const QByteArray content = media.readAll();
        // Only a GET streams; a HEAD under /live/ falls through and gets an ordinary reply with a
        // length.
        if (live && method == "GET") {
            streamLive(socket, content);
            // The stream ignores Connection: close and keeps the socket open until it is cut.
            return true;
        }
        const qint64 total = content.size();
        qint64 first = 0;
        qint64 last = total - 1;
        QByteArray status = "200 OK";
        QByteArray extra;
        // "bytes=500-" means from 500 to the end, "bytes=-500" means the last 500 bytes. With
        // total 1000, "bytes=900-1200" gives 900 to 999 and "Content-Range: bytes 900-999/1000". A
        // range list or a missing header does not match, and the whole file goes out as 200.
        static const QRegularExpression bytes(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
        const QRegularExpressionMatch match = bytes.match(QString::fromLatin1(range));
        if (match.hasMatch()) {
            if (!match.captured(1).isEmpty()) {
                first = match.captured(1).toLongLong();
                if (!match.captured(2).isEmpty())
                    last = std::min(last, match.captured(2).toLongLong());
            } else if (!match.captured(2).isEmpty()) { // the last N bytes
                first = std::max<qint64>(0, total - match.captured(2).toLongLong());
            }
            if (first >= total || first > last) {
                send(socket, "416 Range Not Satisfiable",
                     "Content-Range: bytes */" + QByteArray::number(total) + "\r\n", {}, true);
                return keepAlive;
            }
            status = "206 Partial Content";
            extra = "Content-Range: bytes " + QByteArray::number(first) + '-' +
                    QByteArray::number(last) + '/' + QByteArray::number(total) + "\r\n";
        }
        // A HEAD gets the same status and the Content-Length of the slice, but no body.
        send(socket, status, "Accept-Ranges: bytes\r\n" + extra,
             content.mid(first, last - first + 1), method == "GET");
        return keepAlive;
    }

public:
    // abort discards whatever is still queued, so the client sees the stream stop at once.
    void endLiveStreams() {
        for (QTcpSocket *socket : std::as_const(m_live))
            socket->abort();
        m_live.clear();
    }

private:
    // No length, and the content again every second: a stream faster than
    // it plays, as a station's server keeps the player's buffer full.
    void streamLive(QTcpSocket *socket, const QByteArray &content) {
        // HTTP/1.0 with no Content-Length: the body ends only when the connection closes.
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + content);
        m_live.append(socket);
        // The socket owns the timer, so the timer goes away when the socket is deleted.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, content] {
            // Another copy is added only while fewer than four copies are waiting. For a 100 KB
            // file, nothing is added while 400 KB or more is queued.
            if (socket->bytesToWrite() < 4 * content.size())
                socket->write(content);
        });
        timer->start(1000);
        // This connection comes on top of the one made in accept(), which frees the buffer and
        // deletes the socket.
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { m_live.removeAll(socket); });
    }

    // Content-Length is always the size of the given body, even without the body, so a HEAD
    // reports what a GET would send.
    static void send(QTcpSocket *socket, const QByteArray &status, const QByteArray &headers,
                     const QByteArray &body, bool withBody) {
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nContent-Type: application/octet-stream\r\n" + headers + "\r\n");
        if (withBody)
            socket->write(body);
    }

    // Absolute folder without a trailing slash; request paths supply the leading "/".
    QString m_root;
    QTcpServer *m_server = nullptr;
    // Bytes received per socket that do not yet form a complete request head.
    QHash<QTcpSocket *, QByteArray> m_pending;
    // Sockets currently streaming, to be aborted by endLiveStreams().
    QList<QTcpSocket *> m_live;
};

// absolutePath fixes the root against the current folder at construction, so later changes of the
// working folder do not move it.
MediaServer::MediaServer(const QString &root) {
    m_worker = new MediaServerWorker(QDir(root).absolutePath());
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Runs listen() in the server thread and waits for its result in m_port. It must come after
    // start(), because a blocking call into a thread with no event loop would never return.
    QMetaObject::invokeMethod(
        m_worker, [this] { return m_worker->listen(); }, Qt::BlockingQueuedConnection, &m_port);
}

MediaServer::~MediaServer() {
    // quit ends the event loop and wait blocks until it has, so the worker and its sockets are
    // gone before the QThread member is destroyed.
    m_thread.quit();
    m_thread.wait();
}

void MediaServer::endLiveStreams() {
    // Blocking, so every live connection has been aborted when this returns.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->endLiveStreams(); }, Qt::BlockingQueuedConnection);
}

QString MediaServer::url(const QString &path) const {
    // The path is appended as given, so it must carry no leading slash and must already be encoded
    // where needed.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

// Binds to get a port the system hands out, then closes it so nothing listens there.
quint16 ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
