import { copyFileSync, linkSync, mkdirSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';

// A generated library for benchmarks: `songs` records over `folders` albums and `artists`
// artists, as one SQL batch for a library.db whose schema a first start made. With
// `libraryFolder` the music folder is a library folder too (the start then scans it).
export function generatedLibrarySql(music, songs, { folders = 1000, artists = 2000, libraryFolder = false } = {}) {
  if (!songs) return '';
  return `
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${artists - 1})
INSERT INTO artists (id, name) SELECT i + 1, printf('Artist %04d', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${songs - 1})
INSERT INTO songs (id, path, title, artist, artist_names, effective_artist_names, album, album_artist, album_key,
  duration, bitrate, sample_rate, bit_depth, format, container, codec, file_size, track_number, disc_number,
  added_at, file_modified_at)
SELECT i + 1,
  '${music}/' || printf('Album %04d', i % ${folders}) || '/' || printf('%05d Track.mp3', i),
  printf('Song %05d', i), printf('Artist %04d', i % ${artists}),
  '["' || printf('Artist %04d', i % ${artists}) || '"]', '["' || printf('Artist %04d', i % ${artists}) || '"]',
  printf('Album %04d', i % ${folders}), printf('Artist %04d', i % ${artists}),
  lower(printf('Album %04d::Artist %04d', i % ${folders}, i % ${artists})),
  200, 320, 44100, 16, 'mp3', 'mp3', 'mp3', 5000000, printf('%02d', i % 20 + 1), '1',
  1600000000 + i, 1600000000 + i
FROM n;
INSERT INTO song_artists (song_id, artist_id, sort_order) SELECT id, (id - 1) % ${artists} + 1, 0 FROM songs;
${libraryFolder ? `INSERT INTO library_folders (path, added_at) VALUES ('${music}', 1600000000);` : ''}
COMMIT;`;
}

// The files of a generated library: links to `one` (a file takes at most 65,000 links on ext4,
// so each 50,000 songs take a copy of it).
export function linkGeneratedFiles(music, songs, one, { folders = 1000 } = {}) {
  const copies = Array.from({ length: Math.ceil(songs / 50000) }, (_, k) => {
    const copy = join(dirname(music), `${basename(one)}.${k}`);
    copyFileSync(one, copy);
    return copy;
  });
  for (let f = 0; f < Math.min(songs, folders); f++) mkdirSync(join(music, `Album ${String(f).padStart(4, '0')}`), { recursive: true });
  for (let i = 0; i < songs; i++) {
    linkSync(copies[Math.floor(i / 50000)], join(music, `Album ${String(i % folders).padStart(4, '0')}`, `${String(i).padStart(5, '0')} Track.mp3`));
  }
}
