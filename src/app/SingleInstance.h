// The single-instance rule of a normal start: one running instance per user.
// The first instance holds an exclusive lock on "brevant.lock" and listens on
// the socket "brevant.sock", both in the user's private runtime folder
// ($XDG_RUNTIME_DIR, else a 0700 folder of ours under the cache folder); a
// second start finds the lock taken, asks the first to come to the front
// through the socket and ends. Requests from other users are ignored.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CSingleInstance {
public:
    CSingleInstance() = default;
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The private runtime folder (with '/'); empty when none can be had.
    static std::string RuntimeFolder();

    // 1 when this process is the only instance (it then keeps the lock for
    // its life); 0 when another instance runs, which has been asked to come
    // to the front. A folder that cannot be used counts as no other
    // instance: the program still starts.
    int Acquire(const std::string& folder);
    // Starts answering second starts: onRaise runs on the listening thread
    // for each request. 1 when listening.
    int Listen(std::function<void()> onRaise);
    // Ends the listening thread and gives up the lock and the socket.
    void Release();

    bool HoldsLock() const { return m_lockFd >= 0; }
    const std::string& SocketPath() const { return m_socketPath; }

private:
    void Serve();

    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::string m_socketPath;
    std::function<void()> m_onRaise;
    std::thread m_thread;
};

// Asks the instance listening at socketPath to come to the front: 1 when the
// request was delivered.
int AskRunningInstanceToRaise(const std::string& socketPath);
