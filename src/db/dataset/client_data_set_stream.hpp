// The stream form of a client data set's table, in which the message server
// sends the rows of a dataset request:
//
//   4 bytes   "VCDS"
//   int32     version (1)
//   int32     column count (at most 4096)
//   per column: stream string name, int32 field type, int32 size, int32 precision
//   int32     row count
//   per row, per column: one kind byte (0 null, 1 text, 2 integer, 3 float,
//             4 date-time, 5 boolean, 6 bytes, 7 currency), then the value:
//             a stream string (text), int64 (integer, currency), double
//             (float, date-time), one byte (boolean), int32 count + bytes (bytes)
//
// Little-endian throughout. A stream that breaks this form anywhere is
// refused with the user error "Invalid client data set stream." before the
// data set changes.
#pragma once

#include "core/streams.hpp"
#include "db/dataset/client_data_set.hpp"

namespace vor {

//! The table of aDataSet (field definitions and rows) into aStream.
void SaveClientDataSetToStream(const TClientDataSet& aDataSet, TStream& aStream);
//! Replaces the table of aDataSet by the one of aStream (read to its end)
//! and opens it on its first row.
void LoadClientDataSetFromStream(TClientDataSet& aDataSet, TStream& aStream);

} // namespace vor
