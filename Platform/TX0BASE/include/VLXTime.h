/// \file
/// A point in time, in whole seconds.
#ifndef VLXTime_h
#define VLXTime_h

#include <ctime>

/// A point in time: whole seconds since 1970-01-01 00:00 UTC (value type).
class VLXTime {
 public:
  /// 1970-01-01 00:00 UTC (0 seconds).
  VLXTime() = default;
  /// Copies.
  ///@{
  VLXTime(const VLXTime&) = default;
  VLXTime& operator=(const VLXTime&) = default;
  ///@}

  /// Sets the seconds since 1970-01-01 00:00 UTC (negative before).
  void Settime_t(time_t seconds) { _seconds = seconds; }
  /// The seconds since 1970-01-01 00:00 UTC (negative before).
  time_t Gettime_t() const { return _seconds; }

  /// 1 when both are the same second, else 0; operator!= answers the opposite.
  ///@{
  int operator==(const VLXTime& other) const { return _seconds == other._seconds; }
  int operator!=(const VLXTime& other) const { return _seconds != other._seconds; }
  ///@}

 private:
  time_t _seconds = 0;
};

#endif
