package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.vrattributes.AccessMode;
import java.math.BigDecimal;
import java.util.Arrays;

/**
 * One call of {@link Columns}: its rows and columns, checked as a whole before anything changes,
 * then written or read (the caller holds the replica's lock).
 */
final class Batch {
    /** A written row whose relationship value is null: the value is cleared. */
    private static final Object CLEAR = new Object();

    /** A relationship value that is a row of the same creation (its batch row says which). */
    private static final Object ROW = new Object();

    private final String op;
    private final Replica replica;
    /** The model of every row (create, get of a model), or null: each instance's own. */
    private final Model model;
    private final Instance[] xs;
    private final int rows;
    private final String[] names;
    private final Object[] columns;
    private final boolean[][] masks;
    /** Per column: the attribute position of each row. */
    private final int[][] positions;
    /**
     * Per column of a creation: its values when they go into the model's column whole (a primitive
     * array, {@code {flat, rowOffsets}}, or the targets as an {@code Instance[]}), else null.
     */
    private final Object[] whole;
    /** Per relationship column of a creation: the rows of the call that are targets (-1: none), or null. */
    private final int[][] links;
    /** Per column: row 0's definition, once resolved. */
    private final AttributeDef[] firstDefs;
    /** Target check cache: the last definition and class accepted. */
    private AttributeDef okDef;
    private Model okModel;
    /**
     * The caller made the arrays of the call for it alone and keeps none of them (the native
     * bridge): the model's empty columns may take them as their own rather than copies.
     */
    private boolean owned;

    Batch(String op, Replica replica, Model model, Instance[] xs, int rows, String[] names, Object[] columns,
            boolean[][] masks) {
        this.op = op;
        this.replica = replica;
        this.model = model;
        this.xs = xs;
        this.rows = rows;
        this.names = names;
        this.columns = columns;
        this.masks = masks;
        if (columns != null || masks != null) {
            shape(op, names, columns, masks);
        } else if (names == null) {
            throw new IllegalArgumentException(op + ": attributes is null");
        }
        this.positions = new int[names.length][];
        this.firstDefs = new AttributeDef[names.length];
        this.whole = new Object[names.length];
        this.links = new int[names.length][];
    }

    /**
     * Marks the call's arrays as the batch's own (see {@link #owned}) when no array stands for two
     * columns (or a column and the identifiers): a column taking one must be its only holder.
     */
    Batch owned(Object ids) {
        java.util.Set<Object> seen = java.util.Collections.newSetFromMap(new java.util.IdentityHashMap<>());
        boolean distinct = true;
        for (int k = 0; columns != null && k <= columns.length; k++) {
            Object c = k < columns.length ? columns[k] : ids;
            Object[] parts = c instanceof Object[] ? (Object[]) c : new Object[] {c};
            for (Object part : parts) {
                distinct &= part == null || part instanceof Object[] || seen.add(part);
            }
        }
        owned = distinct;
        return this;
    }

    static void shape(String op, String[] names, Object[] columns, boolean[][] masks) {
        if (names == null || columns == null || names.length != columns.length
                || masks != null && masks.length != names.length) {
            throw new IllegalArgumentException(op + ": " + (names == null ? "attributes is null"
                    : columns == null ? "columns is null" : names.length + " attributes, " + columns.length
                    + " columns" + (masks == null ? "" : ", " + masks.length + " presence masks")));
        }
    }

    /** The attribute named in a refusal about an instance rather than a value. */
    static String first(String[] names) {
        return names == null || names.length == 0 ? "?" : String.valueOf(names[0]);
    }

    static IllegalArgumentException fail(String op, int row, String attribute, String cause) {
        return new IllegalArgumentException(op + ": row " + row + ", attribute '" + attribute + "': " + cause);
    }

    private IllegalArgumentException fail(int row, int k, AttributeDef def, String cause) {
        return fail(op, row, def == null ? String.valueOf(names[k]) : def.qualifiedName(), cause);
    }

    /**
     * The definitions of column k by row (positions filled in); checks every row has it, of one
     * type. With a model, every row is its own: one definition and one position stand for all.
     */
    private AttributeDef[] resolve(int k) {
        String name = names[k];
        if (model != null) {
            int p = name == null ? -1 : model.classDef.positionOf(name);
            AttributeDef def = p < 0 || p >= model.alignedTo.length ? null : model.alignedTo[p];
            if (def == null) {
                throw fail(0, k, null, "class '" + model.classDef.name + "' has no such attribute");
            }
            positions[k] = new int[] {p};
            firstDefs[k] = def;
            return new AttributeDef[] {def};
        }
        AttributeDef[] defs = new AttributeDef[rows];
        int[] pos = positions[k] = new int[rows];
        Model last = null;
        AttributeDef def = null;
        int p = -1;
        for (int r = 0; r < rows; r++) {
            Instance x = xs[r];
            AttributeDef[] frozen = x.frozen();
            if (frozen != null) { // deleted and no longer tracked: its own layout
                p = -1;
                for (int i = 0; i < frozen.length && p < 0; i++) {
                    p = frozen[i].name.equals(name) ? i : -1;
                }
                def = p < 0 ? null : frozen[p];
                last = null;
            } else if (x.model != last) {
                last = x.model;
                p = name == null ? -1 : last.classDef.positionOf(name);
                def = p < 0 || p >= last.alignedTo.length ? null : last.alignedTo[p];
            }
            if (def == null) {
                throw fail(r, k, null, "class '" + x.model.classDef.name + "' has no such attribute");
            }
            firstDefs[k] = r == 0 ? def : firstDefs[k];
            if (r > 0 && (def.type != defs[0].type || def.multi != defs[0].multi)) {
                throw fail(r, k, def, "it is " + kind(def) + ", row 0's is " + kind(defs[0]));
            }
            defs[r] = def;
            pos[r] = p;
        }
        return defs;
    }

    /** Row r's attribute position in column k (see {@link #resolve}). */
    private int position(int k, int r) {
        return positions[k][model != null ? 0 : r];
    }

    private static String kind(AttributeDef d) {
        return d.type + (d.multi ? ", multi-valued" : "");
    }

    private static String form(AttributeDef d) {
        switch (d.type) {
            case Integer: return d.multi ? "{int[] values, int[] offsets}" : "int[rows]";
            case Double: return d.multi ? "{double[] values, int[] offsets}" : "double[rows]";
            case Boolean: return d.multi ? "{boolean[] values, int[] offsets}" : "boolean[rows]";
            case Date: case Long: return d.multi ? "{long[] values, int[] offsets}" : "long[rows]";
            case String: case Decimal: return d.multi ? "{byte[] utf8, int[] byteOffsets, int[] rowOffsets}"
                    : "{byte[] utf8, int[] offsets}";
            case Binary: return d.multi ? "{byte[], int[] byteOffsets, int[] rowOffsets}" : "{byte[], int[] offsets}";
            default: return d.multi ? "{Instance[] values, int[] offsets}"
                    : "Instance[rows] or {Instance[], int[] batchRows, byte[] idUtf8, int[] idOffsets}";
        }
    }

    /** A column taken apart: the values, the offsets by row and, for multi-valued texts and bytes, by element. */
    private final class In {
        final int k;
        final AttributeDef def;
        Object values;
        int[] rowOffsets;
        int[] elementOffsets;
        int limit;
        /** A linked relationship column: rows of the call and identifiers (either may be null). */
        int[] batchRows;
        byte[] idUtf8;
        int[] idOffsets;

        In(int k, AttributeDef def) {
            this.k = k;
            this.def = def;
            Object c = columns[k];
            boolean texts = def.type == AttributeType.String || def.type == AttributeType.Binary
                    || def.type == AttributeType.Decimal;
            Class<?> vc = valuesClass(def.type);
            if (c == null) {
                throw fail(0, k, def, "the column is null, expected " + form(def));
            }
            if (!def.multi && def.type == AttributeType.Relationship && linked(c)) {
                return;
            }
            if (!def.multi && !texts) {
                if (!vc.isInstance(c)) {
                    throw wrong(c);
                }
                values = c;
                length(java.lang.reflect.Array.getLength(c), "values");
                return;
            }
            int parts = def.multi && texts ? 3 : 2;
            if (c.getClass() != Object[].class || ((Object[]) c).length != parts) {
                throw wrong(c);
            }
            Object[] a = (Object[]) c;
            boolean utf16 = def.type == AttributeType.String && a[0] instanceof char[];
            if (!vc.isInstance(a[0]) && !utf16 || !(a[1] instanceof int[]) || parts == 3 && !(a[2] instanceof int[])) {
                throw wrong(c);
            }
            values = a[0];
            rowOffsets = (int[]) a[parts - 1];
            length(rowOffsets.length - 1, "offsets");
            if (parts == 3) {
                elementOffsets = (int[]) a[1];
                limit = Math.max(0, elementOffsets.length - 1);
            } else {
                limit = java.lang.reflect.Array.getLength(values);
            }
            for (int r = 0; r < rows; r++) {
                int from = rowOffsets[r];
                int to = rowOffsets[r + 1];
                if (from < 0 || from > to || to > limit) {
                    throw fail(r, k, def, "offsets " + from + ".." + to + " are out of range 0.." + limit
                            + " or decreasing");
                }
            }
        }

        /** Takes a linked relationship column apart; false when c is not one. */
        private boolean linked(Object c) {
            Object[] a = c.getClass() == Object[].class ? (Object[]) c : null;
            if (a == null || a.length != 4 || !(a[1] instanceof int[] || a[3] instanceof int[])) {
                return false;
            }
            if (a[0] != null && !(a[0] instanceof Object[]) || a[1] != null && !(a[1] instanceof int[])
                    || (a[2] == null) != (a[3] == null) || a[2] != null && !(a[2] instanceof byte[])
                    || a[3] != null && !(a[3] instanceof int[])) {
                throw wrong(c);
            }
            values = a[0];
            batchRows = (int[]) a[1];
            idUtf8 = (byte[]) a[2];
            idOffsets = (int[]) a[3];
            if (values != null) {
                length(((Object[]) values).length, "instances");
            }
            if (batchRows != null) {
                length(batchRows.length, "batch rows");
            }
            if (idOffsets != null) {
                length(idOffsets.length - 1, "identifier offsets");
            }
            return true;
        }

        /** Row r's value of a linked relationship column: an Instance, ROW (a creation's own row), or CLEAR. */
        private Object link(int r, AttributeDef d) {
            Object o = values == null ? null : ((Object[]) values)[r];
            if (o != null) {
                return target(r, k, d, o, -1);
            }
            int to = batchRows == null ? -1 : batchRows[r];
            if (to != -1) {
                if (model == null) {
                    checkRow(r, k, d, to, true);
                    return target(r, k, d, xs[to], -1);
                }
                checkRow(r, k, d, to, false);
                return ROW;
            }
            String id = idOffsets == null ? null : Batch.this.text(r, k, d, idUtf8, idOffsets, "the identifier");
            return id == null || id.isEmpty() ? CLEAR : byId(r, k, d, id);
        }

        private IllegalArgumentException wrong(Object c) {
            StringBuilder b = new StringBuilder("the column is ").append(Values.className(c));
            if (c.getClass() == Object[].class) {
                b.append(" {");
                Object[] a = (Object[]) c;
                for (int i = 0; i < a.length; i++) {
                    b.append(i == 0 ? "" : ", ").append(a[i] == null ? "null" : Values.className(a[i]));
                }
                b.append('}');
            }
            return fail(0, k, def, b.append(", expected ").append(form(def)).toString());
        }

        private void length(int n, String what) {
            if (n != rows) {
                throw fail(Math.max(0, Math.min(n, rows)), k, def, "the column has " + what + " for " + Math.max(0, n)
                        + " rows, expected " + rows);
            }
        }

        /** The stored form of row r's value (all checks done), or CLEAR. */
        Object value(int r, AttributeDef d) {
            int from = rowOffsets == null ? r : rowOffsets[r];
            int to = rowOffsets == null ? r + 1 : rowOffsets[r + 1];
            switch (d.type) {
                case Integer:
                    return d.multi ? Arrays.copyOfRange((int[]) values, from, to) : (Object) ((int[]) values)[r];
                case Double:
                    return d.multi ? Arrays.copyOfRange((double[]) values, from, to) : (Object) ((double[]) values)[r];
                case Boolean:
                    return d.multi ? Arrays.copyOfRange((boolean[]) values, from, to)
                            : (Object) ((boolean[]) values)[r];
                case Date:
                case Long:
                    return d.multi ? Arrays.copyOfRange((long[]) values, from, to) : (Object) ((long[]) values)[r];
                case String:
                    if (!d.multi) {
                        return text(r, d, from, to, -1);
                    }
                    String[] texts = new String[to - from];
                    for (int e = from; e < to; e++) {
                        texts[e - from] = text(r, d, elementOffsets[e], elementOffsets[e + 1], e - from);
                    }
                    return texts;
                case Binary:
                    if (!d.multi) {
                        return bytes(r, d, from, to, -1);
                    }
                    byte[][] blobs = new byte[to - from][];
                    for (int e = from; e < to; e++) {
                        blobs[e - from] = bytes(r, d, elementOffsets[e], elementOffsets[e + 1], e - from);
                    }
                    return blobs;
                case Decimal: {
                    Object v;
                    if (!d.multi) {
                        v = decimal(r, d, from, to, -1);
                    } else {
                        BigDecimal[] all = new BigDecimal[to - from];
                        for (int e = from; e < to; e++) {
                            all[e - from] = decimal(r, d, elementOffsets[e], elementOffsets[e + 1], e - from);
                        }
                        v = all;
                    }
                    String bad = DecimalTexts.objection(d, v);
                    if (bad != null) {
                        throw fail(r, k, d, bad);
                    }
                    return v;
                }
                default:
                    if (!d.multi && (batchRows != null || idOffsets != null)) {
                        return link(r, d);
                    }
                    Object[] refs = (Object[]) values;
                    if (!d.multi) {
                        return refs[r] == null ? CLEAR : target(r, k, d, refs[r], -1);
                    }
                    Instance[] out = new Instance[to - from];
                    for (int e = from; e < to; e++) {
                        out[e - from] = target(r, k, d, refs[e], e - from);
                    }
                    return out;
            }
        }

        private void element(int r, AttributeDef d, int from, int to, int n, int element) {
            if (from < 0 || from > to || to > n) {
                throw fail(r, k, d, where(element) + ": offsets " + from + ".." + to + " are out of range 0.."
                        + n + " or decreasing");
            }
        }

        private String text(int r, AttributeDef d, int from, int to, int element) {
            String s;
            if (values instanceof byte[]) {
                byte[] bs = (byte[]) values;
                element(r, d, from, to, bs.length, element);
                s = decoded(r, k, d, bs, from, to, where(element));
            } else {
                char[] cs = (char[]) values;
                element(r, d, from, to, cs.length, element);
                s = new String(cs, from, to - from);
            }
            if (d.length > 0 && s.length() > d.length) {
                int n = s.codePointCount(0, s.length());
                if (n > d.length) {
                    throw fail(r, k, d, "holds at most " + d.length + " characters; " + where(element) + " has " + n);
                }
            }
            return s;
        }

        /** A decimal given as its text (UTF-8 or UTF-16), refused naming the text when it is none. */
        private BigDecimal decimal(int r, AttributeDef d, int from, int to, int element) {
            String s = text(r, d, from, to, element);
            try {
                return DecimalTexts.parse(s);
            } catch (IllegalArgumentException e) {
                throw fail(r, k, d, where(element) + ": " + e.getMessage());
            }
        }

        private byte[] bytes(int r, AttributeDef d, int from, int to, int element) {
            element(r, d, from, to, ((byte[]) values).length, element);
            if (d.length > 0 && to - from > d.length) {
                throw fail(r, k, d, "holds at most " + d.length + " bytes; " + where(element) + " has "
                        + (to - from));
            }
            return Arrays.copyOfRange((byte[]) values, from, to);
        }
    }

    /** The text of utf8[from .. to) (a checked range), refused when malformed: "what: byte N is not valid UTF-8". */
    private String decoded(int r, int k, AttributeDef d, byte[] utf8, int from, int to, String what) {
        String s = Utf8Columns.decode(utf8, from, to);
        if (s == null) {
            throw fail(r, k, d, what + ": byte " + Utf8Columns.malformedAt(utf8, from, to)
                    + " is not valid UTF-8");
        }
        return s;
    }

    /** Row r's text of a {@code {byte[] utf8, int[] offsets}} pair (offsets checked here). */
    private String text(int r, int k, AttributeDef d, byte[] utf8, int[] offsets, String what) {
        int from = offsets[r];
        int to = offsets[r + 1];
        if (from < 0 || from > to || to > utf8.length) {
            throw fail(r, k, d, what + ": offsets " + from + ".." + to + " are out of range 0.." + utf8.length
                    + " or decreasing");
        }
        return from == to ? "" : decoded(r, k, d, utf8, from, to, what);
    }

    /**
     * Refuses a batch row out of range or (unless {@code inRangeOnly}) of no target class: a row
     * of the creation, of the model's class.
     */
    private void checkRow(int r, int k, AttributeDef d, int to, boolean inRangeOnly) {
        if (to < 0 || to >= rows) {
            throw fail(r, k, d, "the batch row " + to + " is out of range 0.." + (rows - 1));
        }
        if (!inRangeOnly && !Values.isTarget(d.targetNames, model.classDef, replica.models)) {
            throw fail(r, k, d, "the batch row " + to + " is of class '" + model.classDef.name
                    + "', not of a target class " + Arrays.toString(d.targetNames));
        }
    }

    /** The live instance of a target class of d whose identifier is id (one only). */
    private Instance byId(int r, int k, AttributeDef d, String id) {
        Instance found = null;
        for (Model m : replica.models.items) {
            int row = m.ids.find(id);
            if (row < 0 || !Values.isTarget(d.targetNames, m.classDef, replica.models)) {
                continue;
            }
            Instance x = m.instances.items[row];
            if (found != null) {
                throw fail(r, k, d, "the identifier " + quoted(id) + " is held by instances of classes '"
                        + found.model.classDef.name + "' and '" + m.classDef.name + "'");
            }
            found = x;
        }
        if (found == null) {
            throw fail(r, k, d, "no live instance of " + (d.targetNames.length == 0 ? "the replica"
                    : "a target class " + Arrays.toString(d.targetNames)) + " has the identifier " + quoted(id));
        }
        return target(r, k, d, found, -1);
    }

    private static String quoted(Object id) {
        StringBuilder b = new StringBuilder();
        Values.format(b, id);
        return b.toString();
    }

    private IllegalArgumentException failId(int r, String id, String cause) {
        return new IllegalArgumentException(op + ": row " + r + ", identifier" + (id == null ? "" : " " + quoted(id))
                + ": " + cause);
    }

    /**
     * Checks the form and the UTF-8 of the identifiers of the rows to create ({@code {byte[] utf8,
     * int[] offsets}}; an empty row has none) and answers them as that pair; null for none.
     * {@link #giveIds} then gives them to the new rows, with no String on the way, refusing one
     * that another row holds.
     */
    Object[] identifiers(Object ids) {
        if (ids == null) {
            return null;
        }
        Object[] a = ids.getClass() == Object[].class ? (Object[]) ids : null;
        if (a == null || a.length != 2 || !(a[0] instanceof byte[]) || !(a[1] instanceof int[])
                || ((int[]) a[1]).length != rows + 1) {
            throw failId(0, null, "the identifiers are " + Values.className(ids)
                    + ", expected {byte[] utf8, int[] offsets} with " + (rows + 1) + " offsets");
        }
        byte[] utf8 = (byte[]) a[0];
        int[] offsets = (int[]) a[1];
        for (int r = 0; r < rows; r++) {
            int from = offsets[r];
            int to = offsets[r + 1];
            if (from < 0 || from > to || to > utf8.length) {
                throw failId(r, null, "offsets " + from + ".." + to + " are out of range 0.." + utf8.length
                        + " or decreasing");
            }
        }
        for (int r = 0; r < rows && !Utf8Columns.allWellFormed(utf8, offsets, rows); r++) {
            if (Utf8Columns.codePoints(utf8, offsets[r], offsets[r + 1]) < 0) {
                throw failId(r, null, "byte " + Utf8Columns.malformedAt(utf8, offsets[r], offsets[r + 1])
                        + " is not valid UTF-8");
            }
        }
        return new Object[] {utf8, offsets};
    }

    /**
     * Gives rows {@code first ..} of the model the identifiers {@link #identifiers} checked; one
     * that another row holds is refused (the caller then takes the new rows out again).
     */
    void giveIds(int first, Object[] ids) {
        byte[] utf8 = (byte[]) ids[0];
        int[] offsets = (int[]) ids[1];
        int[] twice = model.ids.putAllUtf8(first, utf8, offsets, rows, owned);
        if (twice == null) {
            return;
        }
        int r = twice[1];
        String id = Utf8Columns.decode(utf8, offsets[r], offsets[r + 1]);
        throw failId(r, id, twice[0] >= first ? "row " + (twice[0] - first) + " has it too"
                : "model of class '" + model.classDef.name + "' already has a live instance with it, "
                + model.instances.items[twice[0]].describe());
    }

    private static Class<?> valuesClass(AttributeType t) {
        switch (t) {
            case Integer: return int[].class;
            case Double: return double[].class;
            case Boolean: return boolean[].class;
            case Date: case Long: return long[].class;
            case String:
            case Binary:
            case Decimal: return byte[].class;
            default: return Object[].class;
        }
    }

    private static String where(int element) {
        return element < 0 ? "the value" : "element " + element;
    }

    private Instance target(int r, int k, AttributeDef d, Object o, int element) {
        if (!(o instanceof Instance)) {
            throw fail(r, k, d, where(element) + " is " + (o == null ? "null" : "a " + Values.className(o))
                    + ", expected Instance");
        }
        Instance t = (Instance) o;
        Model m = t.model;
        if (m == null || m.replica != replica) {
            throw fail(r, k, d, where(element) + ", " + t.describe() + ", is not an instance of replica '"
                    + replica.name + "'");
        }
        if (t.deleted()) {
            throw fail(r, k, d, where(element) + ", " + t.describe() + ", is deleted");
        }
        if (m != okModel || d != okDef) {
            if (!Values.isTarget(d.targetNames, m.classDef, replica.models)) {
                throw fail(r, k, d, where(element) + ", " + t.describe() + ", is of class '" + m.classDef.name
                        + "', not of a target class " + Arrays.toString(d.targetNames));
            }
            okModel = m;
            okDef = d;
        }
        return t;
    }

    /** Checks every column and returns the stored values by column and row (null: row not written). */
    Object[][] importAll() {
        Object[][] stored = new Object[names.length][];
        for (int k = 0; k < names.length; k++) {
            AttributeDef[] defs = resolve(k);
            In in = new In(k, defs[0]);
            boolean[] mask = masks == null ? null : masks[k];
            if (mask != null && mask.length != rows) {
                throw fail(Math.min(mask.length, rows), k, defs[0], "the presence mask has " + mask.length
                        + " rows, expected " + rows);
            }
            if (model != null && xs == null && whole(k, defs[0], in, mask)) {
                continue;
            }
            Object[] out = stored[k] = new Object[rows];
            for (int r = 0; r < rows; r++) {
                if (mask == null || mask[r]) {
                    AttributeDef d = defs[model != null ? 0 : r];
                    if (d.accessMode == AccessMode.Read) {
                        throw fail(r, k, d, "it is read-only (access mode Read)");
                    }
                    out[r] = facets(r, k, d, in.value(r, d));
                }
            }
        }
        return stored;
    }

    /** A value of row r (stored form) with its attribute's whitespace rule applied, refused when it breaks a facet. */
    private Object facets(int r, int k, AttributeDef d, Object v) {
        FacetChecks c = d.checks;
        if (c == null || v == CLEAR || v == ROW) {
            return v;
        }
        Object n = c.normalised(v);
        String bad = c.objection(n);
        if (bad != null) {
            throw fail(r, k, d, bad);
        }
        return n;
    }

    /**
     * A creation's column that goes into the model's column whole, checked here (whole[k] set):
     * a primitive one, a pooled one, a single relationship; false for any other.
     */
    private boolean whole(int k, AttributeDef d, In in, boolean[] mask) {
        if (d.checks != null) {
            return false; // each value checked on its own
        }
        boolean primitive = scalar(d) || pooled(d, in);
        if (!primitive && (d.type != AttributeType.Relationship || d.multi)) {
            return false;
        }
        int first = 0;
        while (mask != null && first < rows && !mask[first]) {
            first++;
        }
        if (first < rows && d.accessMode == AccessMode.Read) {
            throw fail(first, k, d, "it is read-only (access mode Read)");
        }
        if (!primitive) {
            whole[k] = in.batchRows != null ? linkedTargets(d, in, mask) : null;
            if (whole[k] == null) {
                Instance[] targets = new Instance[rows];
                for (int r = 0; r < rows; r++) {
                    Object v = mask == null || mask[r] ? in.value(r, d) : null;
                    targets[r] = v instanceof Instance ? (Instance) v : null;
                }
                whole[k] = targets;
            }
            links[k] = in.batchRows;
            return true;
        }
        if (in.rowOffsets != null && !d.multi) {
            checkPooled(k, d, (byte[]) in.values, in.rowOffsets, mask);
        }
        whole[k] = in.rowOffsets == null ? in.values : new Object[] {in.values, in.rowOffsets};
        return true;
    }

    /**
     * The targets given of a linked column (null where none) when no row gives an identifier, the
     * rows given in range; the batch rows themselves (rows of this creation) are all of the
     * model's class, judged once (by {@link #link} when the column gives nothing else). Null when
     * a row gives an identifier (the caller then takes each row's value on its own).
     */
    private Instance[] linkedTargets(AttributeDef d, In in, boolean[] mask) {
        Object[] given = (Object[]) in.values;
        int[] to = in.batchRows;
        int[] ids = in.idOffsets;
        Instance[] targets = new Instance[rows];
        if (given == null && ids == null) {
            return targets; // batch rows only: link() checks them as it takes them
        }
        boolean judged = false;
        for (int r = 0; r < rows; r++) {
            Object o = given == null || mask != null && !mask[r] ? null : given[r];
            int t = to[r];
            if (o != null) {
                targets[r] = target(r, in.k, d, o, -1);
            } else if (ids != null && ids[r] != ids[r + 1] && t == -1) {
                return null;
            } else if (t != -1 && (mask == null || mask[r]) && (t < 0 || t >= rows || !judged)) {
                in.link(r, d); // refuses a row out of range or of no target class
                judged = true;
            }
        }
        return targets;
    }

    /**
     * A single-valued String (given as UTF-8) or Binary, or a list of ints, doubles, dates or
     * booleans: its column is a pool that takes {@code {flat, rowOffsets}} whole.
     */
    private static boolean pooled(AttributeDef d, In in) {
        if (in.rowOffsets == null || in.elementOffsets != null) {
            return false;
        }
        return d.multi ? d.type != AttributeType.String && d.type != AttributeType.Binary
                && d.type != AttributeType.Relationship && d.type != AttributeType.Decimal
                : d.type == AttributeType.Binary || d.type == AttributeType.String && in.values instanceof byte[];
    }

    /** A pooled column's rows: the texts well-formed UTF-8, texts and binaries within the attribute's length. */
    private void checkPooled(int k, AttributeDef d, byte[] bytes, int[] rowOffsets, boolean[] mask) {
        if (d.length <= 0 && (d.type != AttributeType.String || Utf8Columns.allWellFormed(bytes, rowOffsets, rows))) {
            return;
        }
        for (int r = 0; r < rows; r++) {
            if (mask == null || mask[r]) {
                checkPooled(r, k, d, bytes, rowOffsets);
            }
        }
    }

    /** Row r of a pooled column: a text is well-formed UTF-8, a text or binary within the attribute's length. */
    private void checkPooled(int r, int k, AttributeDef d, byte[] bytes, int[] rowOffsets) {
        if (bytes == null) {
            return;
        }
        int from = rowOffsets[r];
        int to = rowOffsets[r + 1];
        int n = to - from;
        if (d.type == AttributeType.String) {
            n = Utf8Columns.codePoints(bytes, from, to);
            if (n < 0) { // names the bad byte
                String s = decoded(r, k, d, bytes, from, to, "the value");
                n = s.codePointCount(0, s.length());
            }
        }
        if (d.length > 0 && n > d.length) {
            throw fail(r, k, d, "holds at most " + d.length + (d.type == AttributeType.String ? " characters" : " bytes")
                    + "; the value has " + n);
        }
    }

    /** Row r of a whole column in its stored form, for a column that takes no whole write. */
    private static Object storedAt(AttributeDef d, Object whole, int r) {
        if (!(whole instanceof Object[]) || whole instanceof Instance[]) {
            return java.lang.reflect.Array.get(whole, r);
        }
        Object flat = ((Object[]) whole)[0];
        int[] off = (int[]) ((Object[]) whole)[1];
        if (d.type == AttributeType.String) {
            return new String((byte[]) flat, off[r], off[r + 1] - off[r], java.nio.charset.StandardCharsets.UTF_8);
        }
        Object out = java.lang.reflect.Array.newInstance(flat.getClass().getComponentType(), off[r + 1] - off[r]);
        System.arraycopy(flat, off[r], out, 0, off[r + 1] - off[r]);
        return out;
    }

    /** A single-valued Integer, Long, Double, Date or Boolean attribute: its column has a primitive form. */
    private static boolean scalar(AttributeDef d) {
        return !d.multi && d.type != AttributeType.String && d.type != AttributeType.Binary
                && d.type != AttributeType.Relationship && d.type != AttributeType.Decimal;
    }

    /**
     * Writes a creation's whole columns (checked) into rows {@code first ..} of the model's
     * columns in one pass each, or value by value where a column takes no whole write.
     */
    void putWhole(int first, Instance[] created) {
        for (int k = 0; k < names.length; k++) {
            if (whole[k] == null || rows == 0) {
                continue;
            }
            int p = positions[k][0];
            boolean[] mask = masks == null ? null : masks[k];
            if (whole[k] instanceof Instance[]) {
                mask = link(k, (Instance[]) whole[k], links[k], mask, created);
            }
            Column c = model.column(p);
            boolean vouched = c instanceof Column.Refs && ((Column.Refs) c).willVouch(replica);
            if (c.putAll(first, whole[k], mask, rows, owned)) {
                if (c instanceof Column.Refs) {
                    ((Column.Refs) c).vouch(replica, vouched);
                }
            } else {
                for (int r = 0; r < rows; r++) {
                    if (mask == null || mask[r]) {
                        created[r].put(p, storedAt(firstDefs[k], whole[k], r));
                    }
                }
            }
        }
    }

    /**
     * Fills in the targets that are rows of the creation (batchRows, when given), each checked as
     * {@link In#link} checks it; answers the rows that have a target as a mask, null when all have
     * one. A refusal here comes before the caller's end of the creation, which then takes the new
     * rows out again.
     */
    private boolean[] link(int k, Instance[] targets, int[] batchRows, boolean[] mask, Instance[] created) {
        boolean[] has = null;
        boolean judged = false;
        for (int r = 0; r < targets.length; r++) {
            int to = targets[r] != null || batchRows == null || mask != null && !mask[r] ? -1 : batchRows[r];
            if (to != -1) {
                checkRow(r, k, firstDefs[k], to, judged);
                judged = true;
                targets[r] = created[to];
            }
            if (targets[r] != null) {
                if (has != null) {
                    has[r] = true;
                }
            } else if (has == null) {
                has = new boolean[targets.length];
                Arrays.fill(has, 0, r, true);
            }
        }
        return has;
    }

    /**
     * A model's primitive column read whole into its form, or null when it is not one (the caller
     * then reads value by value). No column yet: every row without a value.
     */
    private Object wholeColumn(AttributeDef d, int p) {
        boolean pool = d.multi ? d.type != AttributeType.String && d.type != AttributeType.Binary
                && d.type != AttributeType.Relationship && d.type != AttributeType.Decimal
                : d.type == AttributeType.String || d.type == AttributeType.Binary;
        boolean target = !d.multi && d.type == AttributeType.Relationship;
        if (model == null || rows == 0 || !scalar(d) && !pool && !target) {
            return null;
        }
        Column c = p < model.columns.length ? model.columns[p] : null;
        if (c == null && target) {
            return new Instance[rows];
        }
        if (c == null) {
            Object empty = java.lang.reflect.Array.newInstance(valuesClass(d.type).getComponentType(), pool ? 0 : rows);
            return pool ? new Object[] {empty, new int[rows + 1]} : empty;
        }
        return c.fits() ? c.getAll(rows) : null;
    }

    /** Which rows of a whole column have a value; null with {@code fullAsNull} when all have one. */
    private boolean[] presence(int p, boolean fullAsNull) {
        Column c = p >= 0 && p < model.columns.length ? model.columns[p] : null;
        if (fullAsNull && c != null && c.allPresent(rows)) {
            return null;
        }
        boolean[] has = new boolean[rows];
        if (c != null) {
            c.presence(has);
        }
        return has;
    }

    /** Writes checked values; instances that got one and are not created become modified. */
    void apply(Instance[] targets, Object[][] stored) {
        int written = 0;
        for (Object[] col : stored) {
            written += col == null ? 0 : 1;
        }
        if (written == 0) {
            return; // every column went in whole
        }
        roomFor(targets, stored);
        boolean[] touched = new boolean[rows];
        for (int k = 0; k < stored.length; k++) { // what each value replaces is kept before any is written
            Object[] col = stored[k];
            for (int r = 0; col != null && r < rows; r++) {
                if (col[r] != null) {
                    targets[r].keep(position(k, r));
                    touched[r] = true;
                }
            }
        }
        for (int k = 0; k < stored.length; k++) {
            Object[] col = stored[k];
            for (int r = 0; col != null && r < rows; r++) {
                Object v = col[r];
                if (v != null) {
                    targets[r].put(position(k, r), v == CLEAR ? null : v);
                }
            }
        }
        for (int r = 0; r < rows; r++) {
            if (touched[r]) {
                targets[r].touch();
            }
        }
    }

    /**
     * Checks, before anything is written, that the pooled columns the values go to have room for
     * them all (texts counted at 3 bytes a char, their most in UTF-8).
     *
     * @throws LimitExceededException naming the attribute when one has not
     */
    private void roomFor(Instance[] targets, Object[][] stored) {
        java.util.IdentityHashMap<Column.Pooled, long[]> need = new java.util.IdentityHashMap<>();
        for (int k = 0; k < stored.length; k++) {
            Object[] col = stored[k];
            for (int r = 0; col != null && r < rows; r++) {
                Object v = col[r];
                Instance x = targets[r];
                if (v == null || v == CLEAR || v instanceof Instance || x.values() != null) {
                    continue;
                }
                Column c = x.model.column(position(k, r));
                if (c instanceof Column.Pooled) {
                    long n = v instanceof String ? 3L * ((String) v).length() : java.lang.reflect.Array.getLength(v);
                    need.computeIfAbsent((Column.Pooled) c, p -> new long[1])[0] += n;
                }
            }
        }
        need.forEach((c, n) -> c.fits(n[0]));
    }

    /** exportAll's columns, their masks, their kinds and (with ids) the identifiers: see getWithMasks. */
    Object[] exportWithMasks(boolean ids) {
        int n = names.length;
        boolean[][] present = new boolean[n][];
        Object[] out = Arrays.copyOf(exportAll(present, true), 2 * n + 2);
        System.arraycopy(present, 0, out, n, n);
        int[] kinds = new int[n + 1];
        for (int k = 0; k < n; k++) {
            AttributeDef d = firstDefs[k];
            kinds[k] = 2 * d.type.ordinal() + (d.multi ? 1 : 0);
        }
        kinds[n] = rows;
        out[2 * n] = kinds;
        Object[] pooled = ids && model != null ? model.ids.utf8All(rows) : null;
        if (pooled != null) {
            out[2 * n + 1] = pooled;
        } else if (ids) {
            Utf8Columns.Out texts = new Utf8Columns.Out(8 * rows);
            int[] offsets = new int[rows + 1];
            for (int r = 0; r < rows; r++) {
                Object id = xs[r].currentId();
                if (id instanceof byte[]) {
                    throw failId(r, null, xs[r].describe() + " has a byte[] identifier, which has no text form");
                }
                if (id != null && texts.append((String) id) >= 0) {
                    throw failId(r, null, xs[r].describe() + " has an identifier that UTF-8 cannot carry");
                }
                offsets[r + 1] = texts.size();
            }
            out[2 * n + 1] = new Object[] {texts.bytes(), offsets};
        }
        return out;
    }

    Object[] exportAll(boolean[][] present) {
        return exportAll(present, false);
    }

    /** The columns in their forms, present[k] telling which rows have a value (with fullAsNull, null when all do). */
    private Object[] exportAll(boolean[][] present, boolean fullAsNull) {
        if (present != null && present.length != names.length) {
            throw new IllegalArgumentException(op + ": " + names.length + " attributes, " + present.length
                    + " presence masks");
        }
        Object[] out = new Object[names.length];
        for (int k = 0; k < names.length; k++) {
            AttributeDef[] defs = resolve(k);
            int p = rows == 0 ? -1 : position(k, 0);
            Object all = wholeColumn(defs[0], p);
            if (all != null) {
                out[k] = all;
                if (present != null) {
                    present[k] = presence(p, fullAsNull);
                }
                continue;
            }
            boolean[] has = new boolean[rows];
            Object[] vs = new Object[rows];
            for (int r = 0; r < rows; r++) {
                vs[r] = xs[r].stored(position(k, r));
                has[r] = vs[r] != null;
            }
            out[k] = export(defs[0], vs, k);
            if (present != null) {
                present[k] = has;
            }
        }
        return out;
    }

    /** A column of stored values (null: none) in its form. */
    private Object export(AttributeDef d, Object[] vs, int k) {
        int n = vs.length;
        if (!d.multi) {
            switch (d.type) {
                case Integer: {
                    int[] a = new int[n];
                    for (int r = 0; r < n; r++) {
                        a[r] = vs[r] == null ? 0 : (Integer) vs[r];
                    }
                    return a;
                }
                case Double: {
                    double[] a = new double[n];
                    for (int r = 0; r < n; r++) {
                        a[r] = vs[r] == null ? 0 : (Double) vs[r];
                    }
                    return a;
                }
                case Boolean: {
                    boolean[] a = new boolean[n];
                    for (int r = 0; r < n; r++) {
                        a[r] = vs[r] != null && (Boolean) vs[r];
                    }
                    return a;
                }
                case Date:
                case Long: {
                    long[] a = new long[n];
                    for (int r = 0; r < n; r++) {
                        a[r] = vs[r] == null ? 0 : (Long) vs[r];
                    }
                    return a;
                }
                case Relationship:
                    return Arrays.copyOf(vs, n, Instance[].class);
                default:
                    break;
            }
        }
        if (d.type == AttributeType.String) {
            return utf8(d, vs, k);
        }
        if (d.type == AttributeType.Decimal) { // as their texts
            Object[] texts = new Object[n];
            for (int r = 0; r < n; r++) {
                Object v = vs[r];
                if (v instanceof BigDecimal) {
                    texts[r] = DecimalTexts.format((BigDecimal) v);
                } else if (v != null) {
                    String[] all = new String[((BigDecimal[]) v).length];
                    for (int i = 0; i < all.length; i++) {
                        all[i] = DecimalTexts.format(((BigDecimal[]) v)[i]);
                    }
                    texts[r] = all;
                }
            }
            return utf8(d, texts, k);
        }
        int[] rowOffsets = new int[n + 1];
        long total = 0;
        for (int r = 0; r < n; r++) {
            total += vs[r] == null ? 0 : d.multi ? java.lang.reflect.Array.getLength(vs[r]) : ((byte[]) vs[r]).length;
            rowOffsets[r + 1] = (int) Math.min(total, Integer.MAX_VALUE);
        }
        if (total > Integer.MAX_VALUE - 16) {
            throw fail(n - 1, k, d, "the column would exceed one Java array (" + total + " elements)");
        }
        int t = (int) total;
        switch (d.type) {
            case Binary:
                if (!d.multi) {
                    Object flat = new byte[t];
                    for (int r = 0; r < n; r++) {
                        put(vs[r], flat, rowOffsets[r]);
                    }
                    return new Object[] {flat, rowOffsets};
                }
                int[] elementOffsets = new int[t + 1];
                long chars = 0;
                for (int r = 0, e = 0; r < n; r++) {
                    for (Object v : vs[r] == null ? new Object[0] : (Object[]) vs[r]) {
                        chars += ((byte[]) v).length;
                        elementOffsets[++e] = (int) Math.min(chars, Integer.MAX_VALUE);
                    }
                }
                if (chars > Integer.MAX_VALUE - 16) {
                    throw fail(n - 1, k, d, "the column would exceed one Java array (" + chars + " elements)");
                }
                Object flat = new byte[(int) chars];
                for (int r = 0, e = 0; r < n; r++) {
                    for (Object v : vs[r] == null ? new Object[0] : (Object[]) vs[r]) {
                        put(v, flat, elementOffsets[e++]);
                    }
                }
                return new Object[] {flat, elementOffsets, rowOffsets};
            default:
                Object flatValues = d.type == AttributeType.Relationship ? new Instance[t]
                        : java.lang.reflect.Array.newInstance(valuesClass(d.type).getComponentType(), t);
                for (int r = 0; r < n; r++) {
                    if (vs[r] != null) {
                        System.arraycopy(vs[r], 0, flatValues, rowOffsets[r], rowOffsets[r + 1] - rowOffsets[r]);
                    }
                }
                return new Object[] {flatValues, rowOffsets};
        }
    }

    private static void put(Object v, Object flat, int at) {
        if (v != null) {
            System.arraycopy(v, 0, flat, at, ((byte[]) v).length);
        }
    }

    /** A String column as UTF-8: {byte[], int[] offsets} or {byte[], int[] byteOffsets, int[] rowOffsets}. */
    private Object utf8(AttributeDef d, Object[] vs, int k) {
        int n = vs.length;
        long pieces = 0;
        for (int r = 0; d.multi && r < n; r++) {
            pieces += vs[r] == null ? 0 : ((String[]) vs[r]).length;
        }
        if (pieces > Integer.MAX_VALUE - 16) {
            throw fail(n - 1, k, d, "the column would exceed one Java array (" + pieces + " elements)");
        }
        int[] rowOffsets = new int[n + 1];
        int[] pieceOffsets = d.multi ? new int[(int) pieces + 1] : null;
        Utf8Columns.Out out = new Utf8Columns.Out(16 * n);
        for (int r = 0, e = 0; r < n; r++) {
            if (!d.multi) {
                append(out, (String) vs[r], r, k, d, -1);
                rowOffsets[r + 1] = out.size();
                continue;
            }
            String[] texts = vs[r] == null ? new String[0] : (String[]) vs[r];
            for (int i = 0; i < texts.length; i++) {
                append(out, texts[i], r, k, d, i);
                pieceOffsets[++e] = out.size();
            }
            rowOffsets[r + 1] = e;
        }
        return d.multi ? new Object[] {out.bytes(), pieceOffsets, rowOffsets} : new Object[] {out.bytes(), rowOffsets};
    }

    private void append(Utf8Columns.Out out, String s, int r, int k, AttributeDef d, int element) {
        if (s == null) {
            return;
        }
        int bad;
        try {
            bad = out.append(s);
        } catch (IllegalArgumentException e) {
            throw fail(r, k, d, "the column would exceed one Java array");
        }
        if (bad >= 0) {
            throw fail(r, k, d, where(element) + " holds an unpaired surrogate at index " + bad
                    + ", which UTF-8 cannot carry");
        }
    }
}
