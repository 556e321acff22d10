package com.velmora.tessara.kdmreplica;

import java.math.BigDecimal;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The values of one attribute for the live rows of one model, in a compact form per type: ints,
 * longs, doubles and dates (milliseconds) in primitive arrays, booleans in a bit set, texts as UTF-8,
 * binaries and lists of ints, doubles, dates or booleans in one pool per column; relationship
 * targets and lists of texts, binaries or instances as references to their stored form; decimals
 * as a 64-bit unscaled value and a scale byte when they fit, else as their text in a pool. A bit
 * set tells which rows have a value. Values go in and out
 * in the stored forms of {@link Values} (null for no value); the caller has checked them.
 *
 * <p>Rows are only ever appended, moved down (when rows before them are taken out) and cut off at
 * the end, all under the replica's write lock.
 */
abstract class Column {
    /** The attribute whose values the column holds, for its type and valuation. */
    final AttributeDef def;
    final boolean multi;
    /** Bit r: row r has a value. */
    long[] present = new long[0];
    /** The index on the column's values, or null. */
    ValueIndex index;

    Column(AttributeDef def) {
        this.def = def;
        this.multi = def.multi;
    }

    /** An empty column for the attribute's type and valuation. */
    static Column of(AttributeDef def) {
        if (def.multi) {
            switch (def.type) {
                case Integer: return new Pooled(def, int.class);
                case Double: return new Pooled(def, double.class);
                case Date: case Long: return new Pooled(def, long.class);
                case Boolean: return new Pooled(def, boolean.class);
                default: return new Refs(def);
            }
        }
        switch (def.type) {
            case Integer: return new Ints(def);
            case Double: return new Longs(def, true);
            case Date: case Long: return new Longs(def, false);
            case Boolean: return new Booleans(def);
            case String: case Binary: return new Pooled(def, byte.class);
            case Decimal: return new Decs(def);
            default: return new Refs(def);
        }
    }

    /** Whether the column still fits its attribute (a valuation change replaces an empty column). */
    final boolean fits() {
        return multi == def.multi;
    }

    final boolean has(int row) {
        int w = row >>> 6;
        return w < present.length && (present[w] & (1L << row)) != 0;
    }

    void mark(int row, boolean on) {
        int w = row >>> 6;
        if (w >= present.length) {
            if (!on) {
                return;
            }
            present = Arrays.copyOf(present, Math.max(w + 1, present.length + (present.length >> 1) + 1));
        }
        if (on) {
            present[w] |= 1L << row;
        } else {
            present[w] &= ~(1L << row);
        }
    }

    /** A value went in that no check may have seen (a relationship column then no longer vouches for its targets). */
    void unchecked() {
    }

    /**
     * Whether row {@code row} here and row {@code otherRow} of {@code other} (a column of the same
     * type and valuation, in any model) hold equal values: ints, doubles (as {@link Double#equals}),
     * dates and UTF-8 texts or binaries without making an object, the others by their stored forms
     * ({@code equals} of arrays by content: decimals with their scale, so 1.10 is not 1.1). Not for
     * references: their targets compare by their own replica ({@link Diff}).
     */
    final boolean sameAs(int row, Column other, int otherRow) {
        boolean here = has(row);
        if (here != other.has(otherRow) || !here) {
            return here == other.has(otherRow);
        }
        if (this instanceof Ints && other instanceof Ints) {
            return ((Ints) this).v[row] == ((Ints) other).v[otherRow];
        }
        if (this instanceof Longs && other instanceof Longs && ((Longs) this).doubles == ((Longs) other).doubles) {
            long x = ((Longs) this).v[row];
            long y = ((Longs) other).v[otherRow];
            return ((Longs) this).doubles
                    ? Double.doubleToLongBits(Double.longBitsToDouble(x)) == Double.doubleToLongBits(Double.longBitsToDouble(y))
                    : x == y;
        }
        if (this instanceof Pooled && other instanceof Pooled && ((Pooled) this).pool instanceof byte[]
                && ((Pooled) other).pool instanceof byte[]) {
            Pooled a = (Pooled) this;
            Pooled b = (Pooled) other;
            int n = a.size(row);
            int m = b.size(otherRow);
            if (n >= 0 && m >= 0) { // both as bytes: equal bytes, equal values
                return Arrays.equals((byte[]) a.pool, a.at[row], a.at[row] + n, (byte[]) b.pool, b.at[otherRow],
                        b.at[otherRow] + m);
            }
        }
        return java.util.Objects.deepEquals(load(row), other.load(otherRow));
    }

    /** The stored form of row {@code row}'s value, or null. */
    final Object get(int row) {
        return has(row) ? load(row) : null;
    }

    /** Stores a value (stored form, checked) at a row; null clears it. */
    final void set(int row, Object stored) {
        unchecked();
        ValueIndex ix = index;
        if (ix != null) {
            ix.remove(get(row), row);
        }
        if (stored == null) {
            if (has(row)) {
                erase(row);
                mark(row, false);
            }
        } else {
            ensure(row + 1);
            save(row, stored);
            mark(row, true);
        }
        if (ix != null) {
            ix.add(stored, row);
        }
    }

    /** Moves row {@code from}'s value to row {@code to} (below it, whose value is gone). */
    final void move(int from, int to) {
        if (has(from)) {
            ensure(to + 1);
            shift(from, to);
            mark(to, true);
        } else {
            if (to < capacity()) {
                erase(to); // the row it lands on may hold what was moved from it
            }
            mark(to, false);
        }
    }

    /** Drops the values of rows {@code from} and after, up to {@code rows}. */
    final void cut(int from, int rows) {
        for (int r = from; r < rows; r++) {
            if (has(r)) {
                if (index != null) {
                    index.remove(load(r), r);
                }
                erase(r);
                mark(r, false);
            }
        }
        after(from);
    }

    /**
     * Takes out the rows {@code first + i} where {@code gone[i]}, among {@code count} rows; the
     * following rows move down, in order.
     */
    final void compact(int first, boolean[] gone, int count) {
        ValueIndex ix = index;
        index = null;
        int w = first;
        for (int r = first; r < count; r++) {
            if (gone[r - first]) {
                if (has(r)) {
                    erase(r);
                    mark(r, false);
                }
            } else {
                if (w != r) {
                    move(r, w);
                }
                w++;
            }
        }
        cut(w, count);
        index = ix;
        if (ix != null) {
            ix.rebuild(this, w);
        }
    }

    static final int[] NO_ROWS = new int[0];

    static int[] allRows(int count) {
        int[] all = new int[count];
        for (int r = 0; r < count; r++) {
            all[r] = r;
        }
        return all;
    }

    /**
     * The rows among {@code count} whose value equals {@code query} (a stored form as
     * {@link Values#queryValue} makes it; null finds the rows without a value), ascending: through
     * the index when there is one, else by a scan of the column.
     */
    final int[] find(Object query, int count) {
        if (query != null && index != null) {
            return index.find(query);
        }
        int[] out = new int[16];
        int n = 0;
        for (int r = 0; r < count; r++) {
            if (query == null ? !has(r) : has(r) && holds(r, query)) {
                if (n == out.length) {
                    out = Arrays.copyOf(out, n * 2);
                }
                out[n++] = r;
            }
        }
        return Arrays.copyOf(out, n);
    }

    /**
     * Writes rows {@code first + r} for r in {@code [0, n)} from a batch column in its primitive
     * form ({@code int[]}, {@code double[]}, {@code long[]} milliseconds, {@code boolean[]}), where
     * {@code mask} is null or true; the values need no check. With {@code own} the arrays are the
     * column's to keep (made for this call alone): an empty column takes them as its own rather
     * than a copy. Answers false, writing nothing, when this column takes no such form or carries
     * an index (the caller then writes value by value).
     */
    boolean putAll(int first, Object values, boolean[] mask, int n, boolean own) {
        return false;
    }

    /**
     * Puts the values of rows {@code [0, n)} of {@code from} (a column of this attribute made
     * apart, without an index) in rows {@code [first, first + n)}, which hold no value yet. A
     * column of the same kind copies them whole; an index, or another kind, takes them value by value.
     */
    void appendRows(int first, Column from, int n) {
        unchecked();
        for (int r = 0; r < n; r++) {
            if (from.has(r)) {
                set(first + r, from.load(r));
            }
        }
    }

    /** Marks the rows {@code first + r} where {@code from} has row r, for r in {@code [0, n)}. */
    final void markFrom(int first, Column from, int n) {
        for (int r = 0; r < n; r++) {
            if (from.has(r)) {
                mark(first + r, true);
            }
        }
    }

    /** The values of rows {@code [0, count)} in their primitive form ({@code 0}/{@code false} where none), or null. */
    Object getAll(int count) {
        return null;
    }

    /** Whether every row of {@code [0, count)} has a value (a word of the bit set at a time). */
    final boolean allPresent(int count) {
        int full = count >>> 6;
        int rest = count & 63;
        if (present.length < full + (rest == 0 ? 0 : 1)) {
            return false;
        }
        for (int w = 0; w < full; w++) {
            if (present[w] != -1L) {
                return false;
            }
        }
        long tail = (1L << rest) - 1;
        return rest == 0 || (present[full] & tail) == tail;
    }

    /** Marks the rows written by {@link #putAll}: all {@code n} from {@code first} when mask is null. */
    final void markAll(int first, boolean[] mask, int n) {
        if (mask != null) {
            for (int r = 0; r < n; r++) {
                if (mask[r]) {
                    mark(first + r, true);
                }
            }
            return;
        }
        if (n == 0) {
            return;
        }
        int end = first + n;
        mark(end - 1, true); // room for the last word
        int w = first >>> 6;
        int last = (end - 1) >>> 6;
        long head = -1L << first; // the shifts take the bit position within the word
        long tail = -1L >>> (63 - ((end - 1) & 63));
        if (w == last) {
            present[w] |= head & tail;
            return;
        }
        present[w] |= head;
        Arrays.fill(present, w + 1, last, -1L);
        present[last] |= tail;
    }

    /** Fills {@code has[r]} with whether row r has a value, for every r of has. */
    final void presence(boolean[] has) {
        int rows = has.length;
        for (int w = 0; w < present.length && w << 6 < rows; w++) {
            long bits = present[w];
            int base = w << 6;
            int end = Math.min(rows, base + 64);
            if (bits == -1L) {
                Arrays.fill(has, base, end, true);
            } else {
                for (int r = base; bits != 0 && r < end; r++, bits >>>= 1) {
                    has[r] = (bits & 1) != 0;
                }
            }
        }
    }

    /** Whether any of the rows {@code [from, to)} has a value. */
    final boolean anyIn(int from, int to) {
        for (int w = from >>> 6; w < present.length && w << 6 < to; w++) {
            long bits = present[w];
            if (w == from >>> 6) {
                bits &= -1L << from;
            }
            if ((w + 1) << 6 > to) {
                bits &= -1L >>> (64 - (to & 63));
            }
            if (bits != 0) {
                return true;
            }
        }
        return false;
    }

    /** Whether a present row holds the value looked for. */
    boolean holds(int row, Object query) {
        return Values.matches(load(row), query);
    }

    /** Gives back the room past {@code rows} rows when it is more than an eighth (after a commit). */
    final void trim(int rows) {
        int words = (rows + 63) >>> 6;
        if (present.length > words + (words >> 3) + 1) {
            present = Arrays.copyOf(present, words);
        }
        if (roomy(capacity(), rows) || spare()) {
            resize(rows);
        }
    }

    /** Whether storage beside the per-row arrays has room or garbage to give back (a pool's). */
    boolean spare() {
        return false;
    }

    static boolean roomy(int have, int need) {
        return have > need + (need >> 3) + 16;
    }

    /** The rows there is room for. */
    abstract int capacity();

    /** Makes the room exactly {@code rows} rows (not below the last present row). */
    abstract void resize(int rows);

    abstract Object load(int row);

    abstract void save(int row, Object stored);

    /** Makes room for {@code rows} rows. */
    abstract void ensure(int rows);

    /** Moves a present value down (see {@link #move}). */
    abstract void shift(int from, int to);

    /** Forgets a present value (references are dropped so that they can be collected). */
    void erase(int row) {
    }

    /** After a cut: storage past {@code rows} rows may be given back. */
    void after(int rows) {
    }

    static int grown(int have, int need) {
        return Math.max(need, Math.max(16, have + (have >> 1)));
    }

    /** A column whose values sit in one array indexed by row (ints, 64-bit values, references). */
    abstract static class InArray extends Column {
        /** One element of the array's type at its default value. */
        private Object zero;

        InArray(AttributeDef def) {
            super(def);
        }

        /** The array of the values. */
        abstract Object array();

        /** Replaces the array of the values (with one of the same type). */
        abstract void array(Object a);

        private void copy(int length) {
            Object a = array();
            Object b = java.lang.reflect.Array.newInstance(a.getClass().getComponentType(), length);
            System.arraycopy(a, 0, b, 0, Math.min(length, java.lang.reflect.Array.getLength(a)));
            array(b);
        }

        @Override final int capacity() {
            return java.lang.reflect.Array.getLength(array());
        }

        @Override final void resize(int rows) {
            copy(rows);
        }

        @Override final void ensure(int rows) {
            if (rows > capacity()) {
                copy(grown(capacity(), rows));
            }
        }

        @Override final void shift(int from, int to) {
            System.arraycopy(array(), from, array(), to, 1);
        }

        /** A row without a value holds 0 (or null), so that a whole column reads out as it is. */
        @Override final void erase(int row) {
            if (zero == null) {
                zero = java.lang.reflect.Array.newInstance(array().getClass().getComponentType(), 1);
            }
            System.arraycopy(zero, 0, array(), row, 1);
        }

        /** {@link #putAll} of a batch column of this column's own array type. */
        final boolean copyIn(int first, Object values, boolean[] mask, int n, boolean own) {
            if (!array().getClass().isInstance(values) || index != null) {
                return false;
            }
            if (mask == null && own && first == 0 && capacity() == 0) {
                array(values); // an empty column takes the batch's array (of its type or a narrower one) as its own
                markAll(0, null, n);
                return true;
            }
            ensure(first + n);
            if (mask == null) {
                System.arraycopy(values, 0, array(), first, n);
                markAll(first, null, n);
                return true;
            }
            for (int r = 0; r < n; r++) { // runs of present rows in one copy each
                int end = r;
                while (end < n && (mask == null || mask[end])) {
                    end++;
                }
                System.arraycopy(values, r, array(), first + r, end - r);
                r = end;
            }
            markAll(first, mask, n);
            return true;
        }

        /** Copies the whole array: a row without a value holds 0 in either column. */
        @Override void appendRows(int first, Column from, int n) {
            unchecked();
            if (index != null || from.getClass() != getClass() || ((InArray) from).array().getClass() != array().getClass()) {
                super.appendRows(first, from, n);
                return;
            }
            ensure(first + n);
            System.arraycopy(((InArray) from).array(), 0, array(), first, Math.min(n, from.capacity()));
            markFrom(first, from, n);
        }

        /** {@link #getAll}: the first rows as they are (a row without a value holds 0). */
        final Object copyOut(int count) {
            Object out = java.lang.reflect.Array.newInstance(array().getClass().getComponentType(), count);
            System.arraycopy(array(), 0, out, 0, Math.min(count, capacity())); // rows past the room have none
            return out;
        }

    }

    /** Integer values, an {@code int[]}. */
    static final class Ints extends InArray {
        int[] v = new int[0];

        Ints(AttributeDef def) {
            super(def);
        }

        @Override Object load(int row) {
            return v[row];
        }

        @Override void save(int row, Object stored) {
            v[row] = (Integer) stored;
        }

        @Override boolean holds(int row, Object query) {
            return query instanceof Integer && v[row] == (Integer) query;
        }

        /** Stores an int at a row, unboxed; no index sees it (the caller writes a column without one). */
        void setInt(int row, int value) {
            if (row >= v.length) {
                ensure(row + 1);
            }
            v[row] = value;
            mark(row, true);
        }

        @Override boolean putAll(int first, Object values, boolean[] mask, int n, boolean own) {
            return copyIn(first, values, mask, n, own);
        }

        @Override Object getAll(int count) {
            return copyOut(count);
        }

        @Override Object array() {
            return v;
        }

        @Override void array(Object a) {
            v = (int[]) a;
        }
    }

    /** Longs, dates (milliseconds since 1970) or doubles (their bits), a {@code long[]}. */
    static final class Longs extends InArray {
        private final boolean doubles;
        long[] v = new long[0];

        Longs(AttributeDef def, boolean doubles) {
            super(def);
            this.doubles = doubles;
        }

        @Override Object load(int row) {
            return doubles ? (Object) Double.longBitsToDouble(v[row]) : (Object) v[row];
        }

        @Override void save(int row, Object stored) {
            v[row] = doubles ? Double.doubleToRawLongBits((Double) stored) : (Long) stored;
        }

        /**
         * Stores a row's value as its 64 bits (milliseconds of a date, the raw bits of a double),
         * unboxed; no index sees it (the caller writes a column without one).
         */
        void setBits(int row, long bits) {
            if (row >= v.length) {
                ensure(row + 1);
            }
            v[row] = bits;
            mark(row, true);
        }

        @Override boolean holds(int row, Object query) {
            if (doubles) { // as Double.equals: every NaN equal, 0.0 and -0.0 apart
                return query instanceof Double && Double.doubleToLongBits(Double.longBitsToDouble(v[row]))
                        == Double.doubleToLongBits((Double) query);
            }
            return query instanceof Long && v[row] == (Long) query;
        }

        @Override boolean putAll(int first, Object values, boolean[] mask, int n, boolean own) {
            if (!doubles) {
                return copyIn(first, values, mask, n, own);
            }
            if (!(values instanceof double[]) || index != null) {
                return false;
            }
            ensure(first + n);
            double[] d = (double[]) values;
            long[] to = v;
            for (int r = 0; r < n; r++) {
                if (mask == null || mask[r]) {
                    to[first + r] = Double.doubleToRawLongBits(d[r]);
                }
            }
            markAll(first, mask, n);
            return true;
        }

        @Override Object getAll(int count) {
            if (!doubles) {
                return copyOut(count);
            }
            double[] out = new double[count];
            for (int r = 0; r < Math.min(count, v.length); r++) {
                out[r] = Double.longBitsToDouble(v[r]);
            }
            return out;
        }

        @Override Object array() {
            return v;
        }

        @Override void array(Object a) {
            v = (long[]) a;
        }
    }

    /** Boolean values, one bit per row. */
    static final class Booleans extends Column {
        long[] bits = new long[0];

        Booleans(AttributeDef def) {
            super(def);
        }

        @Override Object load(int row) {
            return (bits[row >>> 6] & (1L << row)) != 0;
        }

        @Override void save(int row, Object stored) {
            put(row, (Boolean) stored);
        }

        @Override boolean putAll(int first, Object values, boolean[] mask, int n, boolean own) {
            if (!(values instanceof boolean[]) || index != null) {
                return false;
            }
            ensure(first + n);
            boolean[] b = (boolean[]) values;
            long[] w = bits;
            for (int r = 0; r < n; r++) {
                if (mask == null || mask[r]) {
                    int row = first + r;
                    w[row >>> 6] = b[r] ? w[row >>> 6] | 1L << row : w[row >>> 6] & ~(1L << row);
                }
            }
            markAll(first, mask, n);
            return true;
        }

        @Override Object getAll(int count) {
            boolean[] out = new boolean[count];
            long[] on = present;
            long[] b = bits;
            for (int r = 0; r < count && r >>> 6 < on.length; r++) {
                out[r] = (on[r >>> 6] & b[r >>> 6] & 1L << r) != 0;
            }
            return out;
        }

        /** Stores a boolean at a row, unboxed; no index sees it (the caller writes a column without one). */
        void setBoolean(int row, boolean value) {
            ensure(row + 1);
            put(row, value);
            mark(row, true);
        }

        @Override void appendRows(int first, Column from, int n) {
            if (index != null || !(from instanceof Booleans)) {
                super.appendRows(first, from, n);
                return;
            }
            ensure(first + n);
            Booleans b = (Booleans) from;
            for (int r = 0; r < n; r++) {
                if (b.has(r)) {
                    put(first + r, b.bit(r));
                }
            }
            markFrom(first, from, n);
        }

        /** A present row's value. */
        boolean bit(int row) {
            return (bits[row >>> 6] & (1L << row)) != 0;
        }

        private void put(int row, boolean on) {
            if (on) {
                bits[row >>> 6] |= 1L << row;
            } else {
                bits[row >>> 6] &= ~(1L << row);
            }
        }

        @Override int capacity() {
            return bits.length << 6;
        }

        @Override void resize(int rows) {
            bits = Arrays.copyOf(bits, (rows + 63) >>> 6);
        }

        @Override void ensure(int rows) {
            int words = (rows + 63) >>> 6;
            if (words > bits.length) {
                bits = Arrays.copyOf(bits, grown(bits.length, words));
            }
        }

        @Override void shift(int from, int to) {
            put(to, (bits[from >>> 6] & (1L << from)) != 0);
        }

    }

    /**
     * Decimal values (single-valued): one whose unscaled value fits 64 bits and whose scale is at
     * most 127 as a long and a scale byte, 9 bytes a row; any other as its plain text in a pool of
     * its own, its scale byte -1. No BigDecimal is kept per row.
     */
    static final class Decs extends Column {
        private static final BigInteger MIN = BigInteger.valueOf(Long.MIN_VALUE);
        private static final BigInteger MAX = BigInteger.valueOf(Long.MAX_VALUE);
        long[] unscaled = new long[0];
        byte[] scale = new byte[0];
        /** The texts (ASCII) of the values that do not fit, by row; null until one comes. */
        private Pooled wide;

        Decs(AttributeDef def) {
            super(def);
        }

        @Override Object load(int row) {
            int s = scale[row];
            return s >= 0 ? BigDecimal.valueOf(unscaled[row], s)
                    : new BigDecimal(new String((byte[]) wide.load(row), StandardCharsets.US_ASCII));
        }

        @Override void save(int row, Object stored) {
            BigDecimal v = (BigDecimal) stored;
            BigInteger u = v.unscaledValue();
            if (v.scale() <= Byte.MAX_VALUE && u.compareTo(MIN) >= 0 && u.compareTo(MAX) <= 0) {
                if (scale[row] < 0) {
                    wide.set(row, null);
                }
                unscaled[row] = u.longValue();
                scale[row] = (byte) v.scale();
                return;
            }
            if (wide == null) {
                wide = new Pooled(def, byte.class);
            }
            byte[] text = DecimalTexts.format(v).getBytes(StandardCharsets.US_ASCII);
            wide.setRaw(row, text, 0, text.length);
            unscaled[row] = 0;
            scale[row] = -1;
        }

        @Override boolean holds(int row, Object query) {
            if (!(query instanceof BigDecimal)) {
                return false;
            }
            int s = scale[row];
            return (s >= 0 ? BigDecimal.valueOf(unscaled[row], s) : (BigDecimal) load(row))
                    .compareTo((BigDecimal) query) == 0;
        }

        @Override void erase(int row) {
            if (scale[row] < 0) {
                wide.set(row, null);
            }
            unscaled[row] = 0;
            scale[row] = 0;
        }

        @Override int capacity() {
            return unscaled.length;
        }

        @Override void resize(int rows) {
            unscaled = Arrays.copyOf(unscaled, rows);
            scale = Arrays.copyOf(scale, rows);
            if (wide != null) {
                wide.trim(rows);
            }
        }

        @Override void ensure(int rows) {
            if (rows > unscaled.length) {
                int n = grown(unscaled.length, rows);
                unscaled = Arrays.copyOf(unscaled, n);
                scale = Arrays.copyOf(scale, n);
            }
        }

        @Override void shift(int from, int to) {
            unscaled[to] = unscaled[from];
            scale[to] = scale[from];
            if (wide != null) {
                wide.move(from, to);
            }
        }

        @Override boolean spare() {
            return wide != null && wide.spare();
        }

        @Override void after(int rows) {
            if (wide != null) {
                wide.cut(rows, wide.capacity());
            }
        }
    }

    /** Values kept as references: relationship targets and multi-valued values (their stored arrays). */
    static final class Refs extends InArray {
        Object[] v = new Object[0];
        /**
         * For a single-valued relationship column filled only by whole batches, whose targets were
         * each checked live and of a target class: the replica's departures then, else -1. While
         * the replica counts as many and its schema is unedited, every target still passes.
         */
        private long checkedAt = -1;

        Refs(AttributeDef def) {
            super(def);
        }

        @Override void unchecked() {
            checkedAt = -1;
        }

        /** Whether every target is known to pass the commit's checks (see {@link #checkedAt}). */
        boolean vouches(Replica r) {
            return checkedAt >= 0 && checkedAt == r.departures && !r.schemaEdited();
        }

        /**
         * Before a whole batch of checked targets goes in: whether the column will vouch for all
         * its targets then (it has none yet, or vouches for them).
         */
        boolean willVouch(Replica r) {
            return !def.multi && (vouches(r) || !anyIn(0, capacity()));
        }

        /** After that batch went in whole: the column vouches for its targets when willVouch said so. */
        void vouch(Replica r, boolean all) {
            checkedAt = all ? r.departures : -1;
        }

        @Override Object load(int row) {
            return v[row];
        }

        @Override void save(int row, Object stored) {
            v[row] = stored;
        }

        /** Targets (checked Instances; null where none) into rows {@code first ..}. */
        @Override boolean putAll(int first, Object values, boolean[] mask, int n, boolean own) {
            return !def.multi && values instanceof Instance[] && copyIn(first, values, mask, n, own);
        }

        /** The targets of the first rows as an {@code Instance[]} (null where none). */
        @Override Object getAll(int count) {
            if (def.multi) {
                return null;
            }
            Instance[] out = new Instance[count];
            System.arraycopy(v, 0, out, 0, Math.min(count, v.length));
            return out;
        }

        @Override Object array() {
            return v;
        }

        @Override void array(Object a) {
            v = (Object[]) a;
        }
    }

    /**
     * Values of variable length in one pool per column: texts (as UTF-8) and binaries in a
     * {@code byte[]}, lists of ints, dates, doubles or booleans in a primitive array of their
     * element type. Row r is {@code pool[at[r] .. at[r] + size(r))}. A replaced value leaves its
     * elements behind until the pool is packed, which happens when more than half of it is such
     * garbage, and after a commit. A text that UTF-8 cannot hold exactly (an unpaired surrogate) is
     * kept as its String in {@code odd}, with size -1. The sizes take a byte a row while every
     * value is shorter than 256 elements and no text is odd (short texts, binaries and lists are
     * the usual case), and an int a row from the first value that is not on.
     */
    static final class Pooled extends Column {
        /** The pool's element type: byte for texts and binaries, else the list's. */
        private final Class<?> element;
        private final boolean text;
        Object pool;
        int used;
        int garbage;
        int[] at = new int[0];
        /** Row r's size while every size is 0 to 255; null once {@link #wide} holds them. */
        private byte[] narrow = new byte[0];
        /** Row r's size (-1 for an odd text), once one did not fit {@link #narrow}; else null. */
        private int[] wide;
        Object[] odd;
        /**
         * The rows' values follow each other from the pool's start in row order, {@code at} being
         * their offsets (one more than the rows) and so their sizes too ({@link #narrow} and
         * {@link #wide} are null): as a batch's column was taken whole, and until any row
         * changes. Neither the taking nor a whole read then makes a pass over the rows.
         */
        private boolean dense;

        Pooled(AttributeDef def, Class<?> element) {
            super(def);
            this.element = element;
            this.text = def.type == AttributeType.String;
            this.pool = java.lang.reflect.Array.newInstance(element, 0);
        }

        private int room() {
            return java.lang.reflect.Array.getLength(pool);
        }

        /** The number of elements of row {@code row}'s value (0 without one), -1 for an odd text. */
        int size(int row) {
            if (dense) {
                return at[row + 1] - at[row];
            }
            int[] w = wide;
            return w != null ? w[row] : narrow[row] & 0xff;
        }

        /** Before a row changes: the sizes of a dense column go to their own array. */
        private void undense() {
            if (!dense) {
                return;
            }
            int[] offsets = at;
            dense = false;
            narrow = new byte[offsets.length];
            for (int r = 0; r + 1 < offsets.length; r++) {
                size(r, offsets[r + 1] - offsets[r]);
            }
        }

        private void size(int row, int n) {
            undense();
            if (wide == null) {
                if ((n & ~0xff) == 0) {
                    narrow[row] = (byte) n;
                    return;
                }
                int[] w = new int[narrow.length];
                for (int r = 0; r < w.length; r++) {
                    w[r] = narrow[r] & 0xff;
                }
                wide = w;
                narrow = null;
            }
            wide[row] = n;
        }

        /** Makes the per-row arrays {@code rows} long. */
        private void rows(int rows) {
            undense();
            at = Arrays.copyOf(at, rows);
            if (wide != null) {
                wide = Arrays.copyOf(wide, rows);
            } else {
                narrow = Arrays.copyOf(narrow, rows);
            }
            if (odd != null) {
                odd = Arrays.copyOf(odd, rows);
            }
        }

        private Object newPool(int n) {
            return java.lang.reflect.Array.newInstance(element, n);
        }

        @Override Object load(int row) {
            int n = size(row);
            if (n < 0) {
                return odd[row];
            }
            if (text) {
                return new String((byte[]) pool, at[row], n, StandardCharsets.UTF_8);
            }
            Object out = newPool(n);
            System.arraycopy(pool, at[row], out, 0, n);
            return out;
        }

        @Override void save(int row, Object stored) {
            // A text UTF-8 cannot hold exactly (an unpaired surrogate) is kept as its String.
            Object b = text && Utf8Columns.unpairedAt((String) stored) < 0 ? ((String) stored).getBytes(StandardCharsets.UTF_8) : stored;
            boolean odd = text && b == stored;
            if (!odd) {
                fits(java.lang.reflect.Array.getLength(b)); // before anything changes
            }
            if (has(row)) {
                erase(row);
            }
            if (odd) {
                if (this.odd == null) {
                    this.odd = new Object[at.length];
                }
                this.odd[row] = stored;
                size(row, -1);
                return;
            }
            append(row, b, 0, java.lang.reflect.Array.getLength(b));
        }

        /** The most elements one pool holds (a Java array's limit). */
        static final int MOST = Integer.MAX_VALUE - 16;

        /**
         * Checks that {@code extra} more elements fit in the pool (packing it first when its
         * garbage makes the difference), before anything changes.
         *
         * @throws LimitExceededException when they do not
         */
        void fits(long extra) {
            if (used + extra <= MOST) {
                return;
            }
            if ((long) used - garbage + extra <= MOST) {
                pack((int) (used - garbage + extra));
                return;
            }
            throw new LimitExceededException("attribute '" + def.qualifiedName() + "': the values of one model's"
                    + " rows would take " + ((long) used - garbage + extra) + " " + (text ? "bytes of UTF-8" : "elements")
                    + ", more than one column holds (" + MOST + "); spread them over more models", null);
        }

        /** Stores bytes already in the pool's form (UTF-8 for a text) as a row's value; no index sees it. */
        void setRaw(int row, byte[] b, int from, int n) {
            fits(n);
            ensure(row + 1);
            if (has(row)) {
                erase(row);
            }
            append(row, b, from, n);
            mark(row, true);
        }

        /**
         * Stores the first {@code n} elements of {@code elements} (an array of the pool's type) as a
         * row's value: a list, or a text's UTF-8; no index sees it.
         */
        void setElements(int row, Object elements, int n) {
            fits(n);
            ensure(row + 1);
            if (has(row)) {
                erase(row);
            }
            append(row, elements, 0, n);
            mark(row, true);
        }

        @Override void appendRows(int first, Column from, int n) {
            Pooled f = from instanceof Pooled ? (Pooled) from : null;
            if (index != null || f == null || f.pool.getClass() != pool.getClass() || f.odd != null) {
                super.appendRows(first, from, n);
                return;
            }
            fits(f.used - f.garbage);
            ensure(first + n);
            for (int r = 0; r < n; r++) {
                if (f.has(r)) {
                    append(first + r, f.pool, f.at[r], f.size(r));
                }
            }
            markFrom(first, from, n);
        }

        /**
         * A batch column {@code {flat, int[] rowOffsets}} (flat of the pool's type; for texts UTF-8
         * the caller validated), row r being {@code flat[rowOffsets[r] .. rowOffsets[r + 1])}.
         */
        @Override boolean putAll(int first, Object values, boolean[] mask, int n, boolean own) {
            Object[] a = values instanceof Object[] ? (Object[]) values : null;
            if (index != null || a == null || a.length != 2 || a[0].getClass() != pool.getClass()
                    || !(a[1] instanceof int[])) {
                return false;
            }
            int[] off = (int[]) a[1];
            if (mask == null && !anyIn(first, first + n)) { // new rows: their values follow each other
                int from = off[0];
                int total = off[n] - from;
                fits(total);
                if (own && used == 0 && from == 0 && first == 0 && capacity() == 0) {
                    pool = a[0]; // an empty column takes the batch's pool and offsets as its own
                    garbage = 0;
                    at = off;
                    narrow = null;
                    wide = null;
                    odd = null;
                    dense = true;
                    used = total;
                    markAll(0, null, n);
                    return true;
                } else {
                    undense();
                    ensure(first + n);
                    if ((long) used + total > room()) {
                        Object p = newPool(grown(room(), used + total));
                        System.arraycopy(pool, 0, p, 0, used);
                        pool = p;
                    }
                    System.arraycopy(a[0], from, pool, used, total);
                }
                int shift = used - from;
                int[] starts = at;
                for (int r = 0; r < n; r++) {
                    int o = off[r];
                    int size = off[r + 1] - o;
                    starts[first + r] = o + shift;
                    byte[] sizes = narrow;
                    if (sizes != null && (size & ~0xff) == 0) {
                        sizes[first + r] = (byte) size;
                    } else {
                        size(first + r, size);
                    }
                }
                used += total;
                markAll(first, null, n);
                return true;
            }
            long total = 0;
            for (int r = 0; r < n; r++) {
                total += mask == null || mask[r] ? off[r + 1] - off[r] : 0;
            }
            fits(total);
            ensure(first + n);
            for (int r = 0; r < n; r++) {
                if (mask == null || mask[r]) {
                    if (has(first + r)) {
                        erase(first + r);
                    }
                    append(first + r, a[0], off[r], off[r + 1] - off[r]);
                }
            }
            markAll(first, mask, n);
            return true;
        }

        /** Rows {@code [0, count)} as {@code {flat, int[] rowOffsets}} (empty where none); null when a text is odd. */
        @Override Object getAll(int count) {
            if (dense && count < at.length) { // the rows' values in order from 0: one copy of each array
                Object flat = newPool(at[count]);
                System.arraycopy(pool, 0, flat, 0, at[count]);
                return new Object[] {flat, Arrays.copyOf(at, count + 1)};
            }
            if (odd != null) {
                for (Object o : odd) {
                    if (o != null) {
                        return null;
                    }
                }
            }
            int[] off = new int[count + 1];
            int[] starts = at;
            int start = count == 0 || starts.length == 0 ? 0 : starts[0];
            long[] on = present;
            byte[] sizes = narrow;
            boolean inOrder = true; // the rows' values follow each other in the pool: one copy
            for (int r = 0; r < count; r++) {
                int n = r >>> 6 >= on.length || (on[r >>> 6] & 1L << r) == 0 ? 0 : sizes != null ? sizes[r] & 0xff : size(r);
                off[r + 1] = off[r] + n;
                inOrder &= n == 0 || starts[r] == start + off[r];
            }
            Object flat = newPool(off[count]);
            if (inOrder) {
                System.arraycopy(pool, start, flat, 0, off[count]);
                return new Object[] {flat, off};
            }
            for (int r = 0; r < count; r++) {
                if (off[r + 1] > off[r]) {
                    System.arraycopy(pool, at[r], flat, off[r], off[r + 1] - off[r]);
                }
            }
            return new Object[] {flat, off};
        }

        /**
         * Puts elements (of the pool's type; valid UTF-8 for texts) as row {@code row}'s value,
         * which the caller marks present.
         */
        void append(int row, Object b, int off, int n) {
            undense();
            if ((long) used + n > room()) {
                if (garbage > used / 2) {
                    pack(grown(used - garbage, used - garbage + n));
                } else {
                    Object p = newPool(grown(room(), used + n));
                    System.arraycopy(pool, 0, p, 0, used);
                    pool = p;
                }
            }
            System.arraycopy(b, off, pool, used, n);
            at[row] = used;
            size(row, n);
            used += n;
        }

        /** Copies the live values to the front of a new pool with room for {@code need} elements. */
        private void pack(int need) {
            undense();
            Object p = newPool(need);
            int w = 0;
            int rows = at.length;
            for (int r = 0; r < rows; r++) {
                if (has(r) && size(r) >= 0) { // empty values too: their offset must stay inside the pool
                    System.arraycopy(pool, at[r], p, w, size(r));
                    at[r] = w;
                    w += size(r);
                }
            }
            pool = p;
            used = w;
            garbage = 0;
        }

        @Override void erase(int row) {
            undense();
            int n = size(row);
            if (n < 0) {
                odd[row] = null;
            } else {
                garbage += n;
            }
            size(row, 0);
        }

        @Override int capacity() {
            return dense ? at.length - 1 : at.length;
        }

        /** More than an eighth of the pool garbage or unused room. */
        @Override boolean spare() {
            return roomy(room(), used - garbage);
        }

        @Override void resize(int rows) {
            rows(rows);
            if (garbage > 0 || roomy(room(), used)) {
                pack(used - garbage);
            }
        }

        @Override void ensure(int rows) {
            if (rows > capacity()) {
                rows(grown(capacity(), rows));
            }
        }

        @Override void shift(int from, int to) {
            undense();
            at[to] = at[from];
            size(to, size(from));
            if (odd != null) {
                odd[to] = odd[from];
                odd[from] = null;
            }
            size(from, 0);
        }

        @Override void after(int rows) {
            if (rows == 0) {
                used = 0;
                garbage = 0;
            }
        }

    }
}
