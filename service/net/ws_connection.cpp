#include "service/net/ws_connection.h"

#include <utility>

#include "service/api/api_handler.h"

namespace lumarin {

// Never destroyed: a static server of another file, destroyed later at exit, still closes
// its connections through it.
std::set<IoContext*, IoContextOrder>& gWsConnections = *new std::set<IoContext*, IoContextOrder>;

IoContext::IoContext(std::unique_ptr<platform::TcpSocket> accepted, std::uint32_t now)
    : connection(std::move(accepted)),
      socket(connection->NativeHandle()),
      reader(kAnswerBufferSize),
      accepted_at(now),
      last_active(now) {}

IoContext::~IoContext() = default;

}  // namespace lumarin
