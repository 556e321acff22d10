package com.velmora.tessara.kdmreplica;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The identifiers of one model's live rows and the table that finds a row by its identifier.
 * Texts are kept as UTF-8 and binaries as bytes, each in a column of their own (so a String and a
 * byte[] never collide); the table is open addressing with linear probing over row numbers,
 * hashed from those bytes, with no object per identifier. Each slot keeps, above its row, a few
 * bits of the row's hash, so that a probe passes over another row's slot without reading that
 * row's bytes. Callers hold the replica's lock and check uniqueness ({@link #find}) before they
 * {@link #put}.
 */
final class Identifiers {
    private static final AttributeDef TEXT = new AttributeDef("identifier", AttributeType.String);
    private static final AttributeDef BINARY = new AttributeDef("identifier", AttributeType.Binary);

    private final Column.Pooled texts = new Column.Pooled(TEXT, byte.class);
    private final Column.Pooled binaries = new Column.Pooled(BINARY, byte.class);
    /**
     * Per slot, 0 when free, else the row + 1 in the low {@link #rowBits} bits and the top bits of
     * the row's hash above them (up to bit 30); at most 3/4 full.
     */
    private int[] slots = new int[0];
    /** The bits of a slot that hold its row + 1: enough for twice the highest row put so far. */
    private int rowBits;
    private int held;

    /** The number of rows with an identifier. */
    int size() {
        return held;
    }

    /** The identifier of a row (a String, a new byte[]), or null. */
    Object get(int row) {
        return texts.has(row) ? texts.load(row) : binaries.get(row);
    }

    /**
     * The identifiers of rows {@code [0, rows)} as {@code {byte[] utf8, int[] offsets}} (empty
     * where none) straight from the texts' pool; null when one of them is a binary or a text UTF-8
     * cannot carry.
     */
    Object[] utf8All(int rows) {
        return binaries.anyIn(0, rows) ? null : (Object[]) texts.getAll(rows);
    }

    /** The row whose identifier is {@code id} (a String or a byte[]), or -1. */
    int find(Object id) {
        return held == 0 ? -1 : find(new Probe(id));
    }

    /** Whether a row has an identifier. */
    boolean has(int row) {
        return texts.has(row) || binaries.has(row);
    }

    /**
     * The row here whose identifier is that of row {@code row} of {@code from} (another model's
     * identifiers), or -1; row {@code guess} is tried first. A text crosses as its UTF-8 bytes: no
     * String is made.
     */
    int findOf(Identifiers from, int row, int guess) {
        Column.Pooled t = from.texts;
        int n = t.has(row) ? t.size(row) : -1;
        if (n <= 0) {
            Object id = from.get(row);
            return id == null ? -1 : find(id);
        }
        byte[] pool = (byte[]) t.pool;
        int at = t.at[row];
        return guess >= 0 && texts.has(guess) && textIs(guess, pool, at, n) ? guess : findUtf8(pool, at, at + n);
    }

    /** The row whose identifier is the text of the well-formed UTF-8 {@code utf8[from .. to)}, or -1. */
    int findUtf8(byte[] utf8, int from, int to) {
        return held == 0 ? -1 : find(new Probe(utf8, from, to));
    }

    private int find(Probe k) {
        int rows = (1 << rowBits) - 1;
        int tag = tag(k.hash);
        for (int s = home(k.hash);; s = next(s)) {
            int slot = slots[s];
            if (slot == 0) {
                return -1;
            }
            int row = (slot & rows) - 1;
            if (slot >>> rowBits == tag && k.matches(this, row)) {
                return row;
            }
        }
    }

    /**
     * The slot a hash probes first: the table's length need not be a power of two, so that it can
     * fit the identifiers held (a multiply spreads the low bits too, as the tag takes the high ones).
     */
    private int home(int hash) {
        return (int) (((hash * 0x9E3779B9) & 0xFFFFFFFFL) * slots.length >>> 32);
    }

    private int next(int s) {
        return s + 1 == slots.length ? 0 : s + 1;
    }

    /** The hash bits a slot keeps above its row. */
    private int tag(int hash) {
        return rowBits >= 31 ? 0 : hash >>> (rowBits + 1);
    }

    /** Gives a row the identifier {@code id} (not null, not held by another row), replacing its own. */
    void put(int row, Object id) {
        put(row, new Probe(id));
    }

    /**
     * {@link #put} unless another row holds {@code id}: then nothing changes and that row is the
     * answer (the row itself when it holds it already); -1 when put. One look-up for both.
     */
    int putIfFree(int row, Object id) {
        Probe k = new Probe(id);
        int other = held == 0 ? -1 : find(k);
        if (other < 0) {
            put(row, k);
        }
        return other;
    }

    /** As {@link #put}, the text of the well-formed UTF-8 {@code utf8[from .. to)}. */
    void putUtf8(int row, byte[] utf8, int from, int to) {
        put(row, new Probe(utf8, from, to));
    }

    private void put(int row, Probe k) {
        clear(row);
        makeRoom(row, 1);
        if (k.kind == 2) {
            texts.set(row, k.odd);
        } else {
            (k.kind == 1 ? binaries : texts).setRaw(row, k.bytes, k.from, k.length);
        }
        insert(row, k.hash);
        held++;
    }

    /** Room for identifiers on rows up to {@code rows - 1} (all of them) without a later rehash. */
    void reserve(int rows) {
        if (rows > held) {
            makeRoom(rows - 1, rows - held);
        }
    }

    /** Room for {@code more} identifiers more, on rows up to {@code lastRow}: more row bits, a larger table. */
    private void makeRoom(int lastRow, int more) {
        boolean wider = rowBits < 31 && lastRow + 1 >= 1 << rowBits;
        if (wider) {
            rowBits = Math.min(31, 33 - Integer.numberOfLeadingZeros(lastRow + 1));
        }
        if (wider || (held + (long) more) * 4L > slots.length * 3L) {
            rehash((int) Math.min(Integer.MAX_VALUE, Math.max(held + (long) more, 2L * held)), Integer.MAX_VALUE);
        }
    }

    /**
     * Gives the new rows {@code first .. first + rows - 1} (none has an identifier) the texts of
     * the well-formed UTF-8 pieces {@code utf8[offsets[r] .. offsets[r + 1])}, an empty piece none,
     * in one pass. Stops at the first piece that another row holds and answers {that row, r} (the caller then
     * cuts the new rows); null when all went in.
     */
    int[] putAllUtf8(int first, byte[] utf8, int[] offsets, int rows) {
        return putAllUtf8(first, utf8, offsets, rows, false);
    }

    /** {@link #putAllUtf8(int, byte[], int[], int)}; with {@code own} the arrays are the identifiers' to keep (see {@link Column#putAll}). */
    int[] putAllUtf8(int first, byte[] utf8, int[] offsets, int rows, boolean own) {
        makeRoom(first + rows - 1, rows);
        texts.putAll(first, new Object[] {utf8, offsets}, null, rows, own);
        int rowMask = (1 << rowBits) - 1;
        int[] table = slots;
        int length = table.length;
        for (int r = 0; r < rows; r++) {
            int from = offsets[r];
            int n = offsets[r + 1] - from;
            if (n == 0) {
                texts.mark(first + r, false);
                continue;
            }
            int h = hash(utf8, from, n, 0);
            int tag = tag(h);
            int s = home(h);
            for (int slot; (slot = table[s]) != 0; s = s + 1 == length ? 0 : s + 1) {
                if (slot >>> rowBits == tag && textIs((slot & rowMask) - 1, utf8, from, n)) {
                    return new int[] {(slot & rowMask) - 1, r};
                }
            }
            table[s] = tag << rowBits | first + r + 1;
            held++;
        }
        return null;
    }

    /** Whether row's identifier is the text of the UTF-8 {@code b[from .. from + n)}, n &gt; 0. */
    private boolean textIs(int row, byte[] b, int from, int n) {
        return row < texts.capacity() && texts.size(row) == n
                && Arrays.equals((byte[]) texts.pool, texts.at[row], texts.at[row] + n, b, from, from + n);
    }

    /** Takes a row's identifier away, if it has one. */
    void clear(int row) {
        if (!texts.has(row) && !binaries.has(row)) {
            return;
        }
        int n = slots.length;
        int rows = (1 << rowBits) - 1;
        int s = home(hashOf(row));
        while ((slots[s] & rows) != row + 1) {
            s = next(s);
        }
        // backward shift: entries after the freed slot that probed past it move into it
        for (int next = next(s);; next = next(next)) {
            if (slots[next] == 0) {
                break;
            }
            int home = home(hashOf((slots[next] & rows) - 1));
            if (Math.floorMod(next - home, n) >= Math.floorMod(next - s, n)) {
                slots[s] = slots[next];
                s = next;
            }
        }
        slots[s] = 0;
        held--;
        texts.set(row, null);
        binaries.set(row, null);
    }

    /**
     * Gives back the room kept for rows to come (see {@link Column#trim}), and a table more than a
     * quarter larger than the identifiers held need.
     */
    void trim(int rows) {
        texts.trim(rows);
        binaries.trim(rows);
        if (slots.length > 16 && slots.length > tableFor(held) + (tableFor(held) >> 2)) {
            rehash(held, rows);
        }
    }

    /** Takes out the rows {@code first + i} where {@code gone[i]}; the others move down. */
    void compact(int first, boolean[] gone, int count) {
        texts.compact(first, gone, count);
        binaries.compact(first, gone, count);
        rehash(0, count);
    }

    /** Drops the identifiers of rows {@code from} and after. */
    void cut(int from, int count) {
        texts.cut(from, count);
        binaries.cut(from, count);
        rehash(0, from);
    }

    /** A new table for the identifiers of the first {@code rows} rows, with room for {@code atLeast}. */
    private void rehash(int atLeast, int rows) {
        int size = tableFor(Math.max(held, atLeast)); // held: at most the rows there will be
        slots = new int[size];
        // Rows usually number about as many as identifiers: room for rows up to twice the table
        // spares most tables a second rehash for a row that outgrows the row bits.
        rowBits = Math.max(rowBits, Math.min(31, 33 - Integer.numberOfLeadingZeros(size)));
        held = 0;
        int scan = Math.min(rows, Math.max(texts.at.length, binaries.at.length));
        for (int r = 0; r < scan; r++) {
            if (texts.has(r) || binaries.has(r)) {
                insert(r, hashOf(r));
                held++;
            }
        }
    }

    /** The length of a table that holds {@code n} identifiers at most 3/4 full. */
    private static int tableFor(int n) {
        return (int) Math.min(Integer.MAX_VALUE - 16, Math.max(16, (n * 4L + 4 + 2) / 3));
    }

    private void insert(int row, int hash) {
        int s = home(hash);
        while (slots[s] != 0) {
            s = next(s);
        }
        slots[s] = tag(hash) << rowBits | row + 1;
    }

    private int hashOf(int row) {
        if (texts.has(row)) {
            int n = texts.size(row);
            return n < 0 ? oddHash((String) texts.odd[row]) : hash((byte[]) texts.pool, texts.at[row], n, 0);
        }
        return hash((byte[]) binaries.pool, binaries.at[row], binaries.size(row), 1);
    }

    private static int oddHash(String s) {
        return mix(s.hashCode() * 31 + 2);
    }

    private static int hash(byte[] b, int off, int n, int kind) {
        int h = kind;
        for (int i = off; i < off + n; i++) {
            h = 31 * h + b[i];
        }
        return mix(h);
    }

    private static int mix(int h) {
        h ^= h >>> 16;
        h *= 0x85ebca6b;
        h ^= h >>> 13;
        return h;
    }

    /** An identifier looked for, in the form the rows keep it. */
    private static final class Probe {
        final int kind;
        final byte[] bytes;
        final int from;
        final int length;
        final String odd;
        final int hash;

        /** A text identifier given as the well-formed UTF-8 {@code utf8[from .. to)}. */
        Probe(byte[] utf8, int from, int to) {
            kind = 0;
            bytes = utf8;
            this.from = from;
            length = to - from;
            odd = null;
            hash = hash(utf8, from, length, 0);
        }

        Probe(Object id) {
            if (id instanceof byte[]) {
                kind = 1;
                bytes = (byte[]) id;
                odd = null;
            } else if (Utf8Columns.unpairedAt((String) id) < 0) {
                kind = 0;
                bytes = ((String) id).getBytes(StandardCharsets.UTF_8);
                odd = null;
            } else {
                kind = 2;
                bytes = null;
                odd = (String) id;
            }
            from = 0;
            length = bytes == null ? 0 : bytes.length;
            hash = kind == 2 ? oddHash(odd) : hash(bytes, 0, length, kind);
        }

        boolean matches(Identifiers ids, int row) {
            Column.Pooled c = kind == 1 ? ids.binaries : ids.texts;
            if (row >= c.capacity()) {
                return false;
            }
            // The size first: a row without a value of this column has size 0, so only an empty
            // identifier needs the presence bit (one memory access less on the way to a match).
            int n = c.size(row);
            if (kind == 2) {
                return n < 0 && c.has(row) && odd.equals(c.odd[row]);
            }
            return n == length && (n > 0 || c.has(row))
                    && Arrays.equals((byte[]) c.pool, c.at[row], c.at[row] + n, bytes, from, from + n);
        }
    }
}
