// An output stream over one of a connection's streams, so code that prints to a
// std::ostream (brimelctl's run) prints to a client unchanged. Line-buffered: what is
// written goes to the client at each line end, carriage return, flush, 4 KiB, or the end.
// Flush or destroy it before the connection's finish(): output after the exit message is
// dropped.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "service/Connection.h"

namespace brimel::service {

class ConnectionStreamBuf : public std::streambuf {
public:
    ConnectionStreamBuf(Connection connection, Stream stream);
    ~ConnectionStreamBuf() override;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char *text, std::streamsize count) override;
    int sync() override;

private:
    void send();

    Connection connection_;
    Stream stream_;
    std::string buffer_;
};

class ConnectionStream : public std::ostream {
public:
    ConnectionStream(Connection connection, Stream stream);
    ~ConnectionStream() override;

private:
    ConnectionStreamBuf buffer_;
};

}  // namespace brimel::service
