#pragma once
// What each platform folder of the device layer defines, in one file named
// after this header (device/win32/DevicePlatform.cpp,
// device/linux/DevicePlatform.cpp). Portable code includes only this header
// and device/Device.h; no platform type reaches it.
//
// The channel classes' platform members (declared in device/Device.h):
//
// struct CDevice::Impl
//   The platform handles of one channel: on Windows a synchronous write
//   handle and an overlapped read handle; on Linux one read/write
//   descriptor (usblp lets a device be open only once).
// CDevice::CDevice(), CDevice::~CDevice()
//   Make the closed Impl; the destructor closes what is open.
// void CDevice::Close()
//   Closes every handle; closing a closed channel does nothing.
// bool CDevice::IsOpen() const
//   True while the channel holds an open handle for reading and writing.
// bool CDevice::Read(void*, std::uint32_t, std::uint32_t*)
//   One plain read that waits as long as it takes, correct for the handle
//   the channel holds (on Windows the overlapped read handle).
// bool CDevice::WriteSome(const std::uint8_t*, std::uint32_t, std::uint32_t&)
//   One blocking platform write; reports what the platform took. A write
//   that has taken nothing when WriteBound() has passed is ended from
//   outside and fails (Windows: the write handle stays synchronous and a
//   thread-pool timer cancels the thread's synchronous I/O; Linux: a
//   per-thread timer signal without SA_RESTART interrupts the write, which
//   is made with every other asynchronous signal blocked, and any EINTR
//   fails it). Each platform file says why.
//
// struct CUsbDevice::Events
//   What the time-limited read waits on besides the device: the abort
//   signal (an automatic-reset event; an eventfd on Linux) and, on
//   Windows, the overlapped read's completion event.
// CUsbDevice::CUsbDevice(), CUsbDevice::~CUsbDevice()
//   Create the events (CResourceException when the platform has none);
//   the handles close before the events go.
// bool CUsbDevice::Open(const wchar_t*)
//   Opens the interface path, or the node an installed interface source
//   names for it (device/InterfaceSource.h), for reading and writing; on
//   Linux the source's open hook opens the source's own nodes.
// std::wstring CUsbDevice::OpenFailureText() const
//   The line Open kept when it failed, as device/Device.h says.
// bool CUsbDevice::Read(void*, std::uint32_t, std::uint32_t*)
//   The read with m_dwReadTimeout and the abort, as device/Device.h says.
// bool CUsbDevice::Abort()
//   Signals the abort event.

#include <string>
#include <vector>

// The present USB printer-class interface paths, each cut with
// CutInterfacePath, in the platform's enumeration order: SetupAPI's
// interfaces of the USB printer class on Windows; usblp devices found with
// libudev on Linux, their paths made with MakeInterfacePath. Empty when the
// platform listing fails. Raises nothing of its own.
std::vector<std::wstring> EnumDeviceInterfaces();
