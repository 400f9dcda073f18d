#include "service/net/client.h"

#include <cstring>
#include <new>

#include "service/net/http_answers.h"
#include "service/shell/service_log.h"

namespace lumarin {
namespace {

Client::Deadline Within(std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() + limit;
}

const char* RefusalOf(RequestStream::Next next) {
  if (next == RequestStream::Next::kHeadTooLarge) return kHeadTooLargeAnswer;
  return next == RequestStream::Next::kNotImplemented ? kNotImplementedAnswer : kBadRequestAnswer;
}

}  // namespace

void Client::ProcessRequests(ConnectionCap::Place& place, std::chrono::milliseconds headLimit) {
  RequestStream requests;
  place_ = &place;
  place.Started();
  Deadline due = Within(headLimit);
  try {
    if (Open(due)) {
      for (;;) {
        const RequestStream::Next next = requests.Take();
        if (next == RequestStream::Next::kMore) {
          if (due == kNoDeadline && requests.HoldsBytes()) due = Within(headLimit);
          const int received = Read(requests.Room(), static_cast<int>(requests.RoomSize()), due);
          if (received <= 0) break;
          requests.Received(static_cast<std::size_t>(received));
          continue;
        }
        if (next != RequestStream::Next::kRequest) {
          const char* refusal = RefusalOf(next);
          if (place.AnswerBegins()) Send(refusal, static_cast<int>(std::strlen(refusal)));
          break;
        }
        const Answered answered = Answer(requests.Head());
        if (answered == Answered::kCutOff || answered == Answered::kFailed) break;
        if (answered == Answered::kSent && !place.AnswerEnded()) break;
        requests.Done();
        if (answered == Answered::kSent)
          due = requests.HoldsBytes() ? Within(headLimit) : kNoDeadline;
        else if (due == kNoDeadline)
          due = Within(headLimit);
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: this connection ends; the service and its other connections go on.
  }
  place.Leave();
  place_ = nullptr;
  Close();
}

// While the request is parsed and logged the connection may still give way: a peer whose
// requests queue up behind each other would otherwise be "being answered" nearly always.
Client::Answered Client::Answer(const char* head) {
  ParsedRequest request;
  const RequestLogWriter log = gServiceLogOn == 1 ? WriteServiceLog : nullptr;
  if (!ParseRequest(head, log, request)) return Answered::kNot;
  if (!place_->AnswerBegins()) return Answered::kCutOff;
  // Taken only by a request that a handler answers and given back after it, so that an
  // idle connection holds next to nothing.
  AnswerBuffer buffer;
  const AnswerText answer = AnswerParsed(request, ServiceRoutes(), buffer);
  return Send(answer.bytes, answer.length) ? Answered::kSent : Answered::kFailed;
}

bool Client::Send(const char* bytes, int length) {
  place_->SendBegins();
  return Write(bytes, length) == length;
}

}  // namespace lumarin
