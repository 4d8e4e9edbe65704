// The transport of the HTTP host over Boost.Beast/Asio (private to the library).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vor {

class TcBaseWebserver;

class THttpListener {
public:
    explicit THttpListener(TcBaseWebserver& aServer);
    ~THttpListener();
    THttpListener(const THttpListener&) = delete;
    THttpListener& operator=(const THttpListener&) = delete;

    //! Binds and listens; raises `EWebServerBind` on failure. Starts the threads.
    void Start();
    //! Stops accepting, closes idle connections, waits for requests in progress, ends the threads.
    void Stop();
    bool Active() const noexcept;
    //! Between the start of `Stop` and its end.
    bool Stopping() const noexcept;
    uint16_t Port() const noexcept;

    struct TImpl; // the transport's state, shared with its connections

private:
    std::unique_ptr<TImpl> fImpl;
};

} // namespace vor
