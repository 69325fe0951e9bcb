#pragma once
// What each platform folder of the device layer defines, in one file named
// after this header (device/win32/DevicePlatform.cpp,
// device/linux/DevicePlatform.cpp). Portable code includes only this header
// and device/Device.h; no platform type reaches it.
//
// The channel's platform members (declared in device/Device.h):
//
// struct CUsbChannel::Impl
//   The platform handles of one channel and what its time-limited read
//   waits on besides the device: on Windows a synchronous write handle, an
//   overlapped read handle, the read's completion event and an
//   automatic-reset abort event; on Linux one read/write descriptor (usblp
//   lets a device be open only once) and an eventfd as the abort signal.
// CUsbChannel::CUsbChannel(), CUsbChannel::~CUsbChannel()
//   Create the signals (CErrorMessage(MSG_CHANNEL_SIGNAL) when the platform
//   has none); the destructor closes the handles before the signals go.
// bool CUsbChannel::Open(const wchar_t*)
//   Opens the interface path, or the node an installed interface source
//   names for it (device/InterfaceSource.h), for reading and writing, and
//   for the channel alone (Linux: an exclusive flock, EBUSY when another
//   holds it; Windows: share modes that admit only the channel's own two
//   handles); on Linux the source's open hook opens the source's own nodes.
// std::wstring CUsbChannel::OpenFailureText() const
//   The line Open kept when it failed, as device/Device.h says.
// void CUsbChannel::Close(), bool CUsbChannel::IsOpen() const
//   Closing a closed channel does nothing; open while the channel holds
//   its handles for reading and writing.
// bool CUsbChannel::WriteSome(const std::uint8_t*, std::uint32_t, std::uint32_t&, std::chrono::milliseconds)
//   One blocking platform write; reports what the platform took. A write
//   that has not returned when its bound has passed is ended from
//   outside and fails (Windows: the write handle stays synchronous and a
//   thread-pool timer cancels the thread's synchronous I/O; Linux: a
//   per-thread timer signal without SA_RESTART interrupts the write, which
//   is made with every other asynchronous signal blocked, and any EINTR
//   fails it). Each platform file says why.
// bool CUsbChannel::Read(void*, std::uint32_t, std::uint32_t*)
//   The read with m_dwReadTimeout and the abort, as device/Device.h says.
// bool CUsbChannel::Abort()
//   Signals the abort event.

#include <string>
#include <vector>

// The present USB printer-class interface paths, each cut with
// CutInterfacePath, in the platform's enumeration order: SetupAPI's
// interfaces of the USB printer class on Windows; usblp devices found with
// libudev on Linux, their paths made with MakeInterfacePath. Empty when the
// platform listing fails. Raises nothing of its own.
std::vector<std::wstring> EnumDeviceInterfaces();
