#pragma once

#include "database/database.h"

#include <QStringList>

namespace lumora {

// The rules the programs keep and the database does not enforce, checked on an open picture
// database (any connection, also read-only; on the thread that uses it). One line for each
// problem, starting with its name and naming the albums, pictures and images concerned:
//   Deleted Pictures missing: no album 000
//   duplicate album identifier: ALBUMID (N albums)
//   duplicate picture identifier: PICID (N records)
//   link to a missing album: picture PICID in album ALBUMID
//   link to a missing picture: picture PICID in album ALBUMID
//   picture in no album: PICID
//   picture linked N times: PICID (albums ALBUMID, ...)
//   picture without its image: PICID has no stored image 0
//   image without its picture: PICID image N
//   damaged image: PICID image N: what cannot be read (a missing, empty, misplaced or
//     oversized segment, a size that is no number, ...)
// Empty when every rule holds. Raises DbException when the tables cannot be read.
QStringList ruleProblems(Database &db);

} // namespace lumora
