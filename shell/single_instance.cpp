#include "shell/single_instance.h"

#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

#include "shell/command_line.h"

namespace tovrel {
namespace {

const QByteArray kAcknowledge("ok\n");

}  // namespace

QString DefaultInstanceName() { return QStringLiteral("tovrel-reader-%1").arg(static_cast<qulonglong>(getuid())); }

bool OfferToRunningReader(const QString& name, const std::string& location, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray line(location.data(), static_cast<qsizetype>(location.size()));
  line.replace('\n', ' ');
  socket.write(line + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray reply;
  while (reply.size() < kAcknowledge.size() && socket.waitForReadyRead(timeoutMs)) reply += socket.readAll();
  return reply.startsWith(kAcknowledge);
}

InstanceServer::InstanceServer(OfferHandler onOffer) : onOffer_(std::move(onOffer)) {}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& name) {
  // Listening would replace a live reader's socket file, so look first; a
  // file without a listener is what a reader that crashed leaves behind.
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) return false;
  }
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) return false;
  QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
  return true;
}

void InstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] {
      *pending += socket->readAll();
      qsizetype end = pending->indexOf('\n');
      if (end < 0) {
        // Nothing a reader sends is longer than one location and its line end.
        if (pending->size() > static_cast<qsizetype>(kLocationCapacity)) socket->abort();
        return;
      }
      std::string location = pending->left(end).toStdString();
      pending->clear();
      socket->write(kAcknowledge);
      socket->flush();
      socket->disconnectFromServer();
      if (location.size() < kLocationCapacity && onOffer_) onOffer_(location);
    });
  }
}

}  // namespace tovrel
