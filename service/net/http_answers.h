#pragma once
// The request loop's three answers, byte for byte as browsers and pages expect them (the
// missing blanks after two of the colons and the "OK" after 404 included).
namespace lumarin {

// Formatted with the body's length in bytes and the body.
constexpr char kOkAnswerTemplate[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/json;charset=UTF-8\r\nContent-Length: %d\r\n"
    "Access-Control-Allow-Credentials:true\r\nAccess-Control-Allow-Origin:*\r\n"
    "Access-Control-Allow-Private-Network: true\r\n\r\n%s";
constexpr char kEmptyOkAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/json;charset=UTF-8\r\nContent-Length: 0\r\n"
    "Access-Control-Allow-Credentials:true\r\nAccess-Control-Allow-Origin:*\r\n"
    "Access-Control-Allow-Private-Network: true\r\n\r\n";
constexpr char kNotFoundAnswer[] =
    "HTTP/1.1 404 OK\r\nContent-Type: text/json;charset=UTF-8\r\nContent-Length: 0\r\n"
    "Access-Control-Allow-Credentials:true\r\nAccess-Control-Allow-Origin:*\r\n"
    "Access-Control-Allow-Private-Network: true\r\n\r\n";

// The answers to a request the service cannot take, after which it closes the connection: a
// head longer than it reads, a body whose end it cannot tell, or one in a transfer coding
// it does not know.
constexpr char kHeadTooLargeAnswer[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
    "Connection: close\r\nAccess-Control-Allow-Origin:*\r\n\r\n";
constexpr char kBadRequestAnswer[] =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n"
    "Access-Control-Allow-Origin:*\r\n\r\n";
constexpr char kNotImplementedAnswer[] =
    "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n"
    "Access-Control-Allow-Origin:*\r\n\r\n";

}  // namespace lumarin
