package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.vrattributes.AccessMode;
import java.util.concurrent.locks.Lock;

/**
 * One object of a class: an optional identifier, state flags, and one value per attribute of the
 * class's layout (inherited attributes first). Attributes are addressed by name or by position
 * from 0. Instances are made by {@code Model.createInstance}.
 *
 * <p>States: a new instance is created; {@code setValue}, {@code clearValue} and {@code setID} on
 * an instance that is not created mark it modified; {@code InstanceSet.remove} marks it deleted
 * (its created and modified flags are then cleared); {@code Replica.commit} clears created and
 * modified. A deleted instance can still be read, but not written.
 *
 * <p>A live instance is a handle onto its row of its model's columns; an instance that leaves
 * them (removed, or never added) keeps its values in its own array indexed by attribute position.
 * See {@code Values} for the forms accepted and returned. {@code new Instance()} makes a detached instance of no class: it has
 * no attribute, so every attribute access throws; its identifier can be set.
 */
public class Instance {
    static final byte CREATED = 1;
    static final byte MODIFIED = 2;
    static final byte DELETED = 4;
    /**
     * Not a state: the row's values as they were at the last commit are kept by its model's
     * {@link Baseline}, or the row is new since then (nothing to keep). Commit and rollback clear it.
     */
    static final byte KEPT = 8;
    private static final Object[] NO_VALUES = new Object[0];

    /** The model, fixed for life; null for a detached instance. */
    final Model model;
    /** Position in the model's instance set, or -1 when not in it. */
    int pos = -1;
    /**
     * What an instance that is not a row of its model's columns keeps itself; null while it is one
     * (its identifier, values and state are then row {@link #pos} of its model). Live rows are the
     * many: without fields of their own they take 24 bytes each.
     */
    private Own own;

    /** The identifier, values, state and (once its model no longer tracks it) layout of an instance that is not a row. */
    private static final class Own {
        /** Values by layout position; null while they wait apart (a document being read). */
        Object[] values;
        /** Null, a String, or a byte[] it owns. */
        Object id;
        /** The layout of a deleted instance its model no longer tracks; null while it does. */
        AttributeDef[] frozen;
        byte state;

        Own(Object[] values) {
            this.values = values;
        }
    }

    /** The identifier an instance that is not live owns (null, a String or a byte[]). */
    Object ownId() {
        return own == null ? null : own.id;
    }

    void ownId(Object id) {
        own().id = id;
    }

    /** Own values by layout position, realigned when the layout changes; null while the instance's values are in its row. */
    Object[] values() {
        return own == null ? null : own.values;
    }

    void values(Object[] v) {
        own().values = v;
    }

    /** The fields of an instance that keeps its own, made when it has none. */
    private Own own() {
        Own o = own;
        return o != null ? o : (own = new Own(null));
    }

    /** The state bits ({@link #CREATED}, {@link #MODIFIED}, {@link #DELETED}; caller holds a lock). */
    byte state() {
        return (byte) (rawState() & ~KEPT);
    }

    /** The state bits and {@link #KEPT}. */
    private byte rawState() {
        Own o = own;
        return o != null ? o.state : model.instances.states[pos];
    }

    /**
     * Before a value (at layout position {@code slot}), the identifier ({@link Baseline#ID}) or
     * everything ({@link Baseline#ALL}) of a live row changes: its model keeps what it was at the
     * last commit, if it has not yet (caller holds the write lock).
     */
    void keep(int slot) {
        if (own == null) {
            model.baseline().keep(this, slot);
        }
    }

    void state(int bits) {
        if (own != null) {
            own.state = (byte) bits;
        } else {
            model.instances.states[pos] = (byte) bits;
        }
    }

    boolean deleted() {
        return (state() & DELETED) != 0;
    }

    /**
     * Becomes row {@link #pos} of its model (just appended to its set, its identifier and values
     * taken by the caller): its state goes to the set.
     */
    void enterRow() {
        Own o = own;
        own = null;
        model.instances.states[pos] = o == null ? 0 : o.state;
    }

    /**
     * Leaves its row (still at {@link #pos}), taking along its identifier, values and state (and
     * the layout it was frozen with, when a rollback forgot it first).
     */
    void leaveRow(Object id, Object[] values) {
        byte state = model.instances.states[pos];
        Own o = own();
        o.values = values;
        o.id = id;
        o.state = state;
    }

    /** The layout of an instance its model no longer tracks, or null while the model tracks it. */
    AttributeDef[] frozen() {
        return own == null ? null : own.frozen;
    }

    /** A detached instance of no class (see the class comment). */
    public Instance() {
        this.model = null;
        this.own = new Own(NO_VALUES);
    }

    /** An instance of {@code model} that keeps its own values (none yet), in no row. */
    Instance(Model model, int attributeCount) {
        this.model = model;
        this.own = new Own(attributeCount == 0 ? NO_VALUES : new Object[attributeCount]);
    }

    private Instance(Model model) {
        this.model = model;
    }

    /** The instance of row {@code pos} of its model, whose columns and set hold its values and state. */
    static Instance ofRow(Model model, int pos) {
        Instance x = new Instance(model);
        x.pos = pos;
        return x;
    }

    /** Short form used in messages: {@code Part[id="a7"]}, {@code Part[#3]}, {@code Part[deleted]}. */
    String describe() {
        StringBuilder b = new StringBuilder(model == null ? "detached instance" : model.classDef.name).append('[');
        Object i = currentId();
        if (i instanceof String) {
            b.append("id=");
            Values.quote(b, (String) i);
        } else if (i instanceof byte[]) {
            b.append("id=");
            Values.format(b, i);
        } else if (deleted()) {
            b.append("deleted");
        } else if (pos >= 0) {
            b.append('#').append(pos);
        } else {
            b.append("no id");
        }
        return b.append(']').toString();
    }

    /** The identifier (not a copy), or null (caller holds a lock). */
    Object currentId() {
        return own == null ? model.ids.get(pos) : own.id;
    }

    /** The stored value at a layout position, or null (caller holds a lock). */
    Object stored(int p) {
        Object[] v = values();
        return v != null ? v[p] : model.valueAt(p, pos);
    }

    /** Whether the attribute at a layout position has a value (nothing loaded). */
    boolean has(int p) {
        Object[] v = values();
        if (v != null) {
            return v[p] != null;
        }
        Column c = model.columns[p];
        return c != null && c.has(pos);
    }

    /** Stores a checked value (stored form; null clears) at a layout position (caller holds the write lock). */
    void put(int p, Object stored) {
        Object[] v = values();
        if (v != null) {
            v[p] = stored;
        } else {
            model.store(p, pos, stored);
        }
    }

    /** The number of attribute positions. */
    int width() {
        Object[] v = values();
        return v != null ? v.length : model.alignedTo.length;
    }

    private String who() {
        return "instance " + describe();
    }

    /** Leaves the model's tracking: keeps the current layout (caller holds the write lock). */
    void forget() {
        if (model != null) {
            own().frozen = model.alignedTo;
        }
    }

    private AttributeDef[] layout() {
        AttributeDef[] f = frozen();
        return f != null ? f : model == null ? new AttributeDef[0] : model.alignedTo;
    }

    private int position(String name) {
        if (name == null) {
            throw new IllegalArgumentException(who() + ": attribute name is null");
        }
        int p = -1;
        AttributeDef[] frozen = frozen();
        if (frozen != null) {
            for (int i = 0; i < frozen.length && p < 0; i++) {
                p = frozen[i].name.equals(name) ? i : -1;
            }
        } else if (model != null) {
            p = model.classDef.positionOf(name);
        }
        if (p < 0) {
            throw new UnknownNameException(who() + ": class '" + (model == null ? "(none)" : model.classDef.name)
                    + "' has no attribute '" + name + "'");
        }
        return p;
    }

    private int checkPosition(int p) {
        int n = width();
        if (p < 0 || p >= n) {
            throw new IndexOutOfBoundsException(who() + ": attribute position " + p + " is out of range (class "
                    + (model == null ? "(none)" : "'" + model.classDef.name + "'") + " has " + n
                    + " attributes)");
        }
        return p;
    }

    private void checkWritable() {
        if (deleted()) {
            throw new IllegalStateException(who() + " is deleted: it cannot be changed");
        }
    }

    /** Marks the instance modified unless it is created (caller holds the write lock). */
    void touch() {
        byte s = rawState();
        if ((s & CREATED) == 0) {
            state(s | MODIFIED);
        }
    }

    public boolean isDeleted() {
        Lock l = Locks.read(this);
        try {
            return deleted();
        } finally {
            l.unlock();
        }
    }

    public boolean isModified() {
        Lock l = Locks.read(this);
        try {
            return (state() & MODIFIED) != 0;
        } finally {
            l.unlock();
        }
    }

    public boolean isCreated() {
        Lock l = Locks.read(this);
        try {
            return (state() & CREATED) != 0;
        } finally {
            l.unlock();
        }
    }

    /**
     * Sets the identifier: a String or a byte[] (copied); null removes it. Identifiers are unique
     * among the live instances of a model (a String and a byte[] never collide).
     *
     * @throws IllegalArgumentException for another type or an identifier already in use
     * @throws IllegalStateException on a deleted instance
     */
    public void setID(Object newId) {
        Object stored;
        if (newId == null || newId instanceof String) {
            stored = newId;
        } else if (newId instanceof byte[]) {
            stored = ((byte[]) newId).clone();
        } else {
            throw new IllegalArgumentException(who() + ": an identifier is a String or a byte[], not a "
                    + Values.className(newId));
        }
        Lock l = Locks.write(this);
        try {
            checkWritable();
            if (model != null && pos >= 0) {
                keep(Baseline.ID);
                model.changeId(this, stored);
            } else {
                ownId(stored);
            }
            touch();
            Changes.identifierChanged(model == null ? null : model.replica, this);
        } finally {
            l.unlock();
        }
    }

    /** The identifier (a String, a copy of the byte[], or null). */
    public Object getID() {
        Lock l = Locks.read(this);
        try {
            if (own == null) {
                return model.ids.get(pos); // made for the caller
            }
            Object i = ownId();
            return i instanceof byte[] ? ((byte[]) i).clone() : i;
        } finally {
            l.unlock();
        }
    }

    /** The class of the instance, or null for a detached instance. */
    public ClassDef getClassDef() {
        return model == null ? null : model.classDef;
    }

    /** @throws IllegalArgumentException when the class has no such attribute */
    public boolean isValuated(String name) {
        Lock l = Locks.read(this);
        try {
            return stored(position(name)) != null;
        } finally {
            l.unlock();
        }
    }

    /** @throws IndexOutOfBoundsException for a position outside the layout */
    public boolean isValuated(int position) {
        Lock l = Locks.read(this);
        try {
            return stored(checkPosition(position)) != null;
        } finally {
            l.unlock();
        }
    }

    private void store(int p, Object value) {
        checkWritable();
        AttributeDef def = model.alignedTo[p];
        if (def.accessMode == AccessMode.Read) {
            throw new ValueRefusedException(who() + ": attribute '" + def.qualifiedName()
                    + "' is read-only (access mode Read)");
        }
        Object stored = value == null ? null : Values.importValue(def, value, model.replica, this);
        FacetChecks f = def.checks;
        Object v = f == null || stored == null ? stored : f.apply(stored, this);
        keep(p);
        put(p, v);
        touch();
        Changes.valueChanged(model.replica, this, def.name);
    }

    /**
     * Sets the value at a layout position; null clears it.
     *
     * @throws IndexOutOfBoundsException for a position outside the layout
     * @throws IllegalArgumentException for a value of the wrong form, type or length, or a
     *         relationship target that is not allowed
     * @throws ValueRefusedException for a read-only attribute
     * @throws IllegalStateException for a deleted instance
     */
    public void setValue(int position, Object value) {
        Lock l = Locks.write(this);
        try {
            store(checkPosition(position), value);
        } finally {
            l.unlock();
        }
    }

    /** As {@link #setValue(int, Object)}, by attribute name. */
    public void setValue(String name, Object value) {
        Lock l = Locks.write(this);
        try {
            store(position(name), value);
        } finally {
            l.unlock();
        }
    }

    /**
     * Sets a whole number, for native callers whose integer type does not say the attribute's: a
     * Long attribute takes any, an Integer one a value that fits an int; any other attribute
     * refuses it as {@link #setValue(String, Object)} refuses an Integer (a Long when it does not
     * fit an int).
     *
     * @throws IllegalArgumentException as {@link #setValue(String, Object)} does, and for a value
     *         outside an Integer attribute's range, naming the attribute and the value
     */
    public void setValueWhole(String name, long value) {
        Lock l = Locks.write(this);
        try {
            int p = position(name);
            AttributeDef def = layout()[p];
            boolean fits = value == (int) value;
            if (def.type == AttributeType.Integer && !fits) {
                throw new IllegalArgumentException(who() + ": attribute '" + def.qualifiedName() + "' (Integer) cannot"
                        + " hold " + value + ": it is outside the range of an Integer (32 bits)");
            }
            store(p, def.type == AttributeType.Long || !fits ? (Object) value : (Object) (int) value);
        } finally {
            l.unlock();
        }
    }

    /** Removes the value at a position (as {@code setValue(position, null)}). */
    public void clearValue(int position) {
        setValue(position, null);
    }

    /** Removes the value of an attribute (as {@code setValue(name, null)}). */
    public void clearValue(String name) {
        setValue(name, null);
    }

    /** A copy of the value at a position, or null when it has none. */
    public Object getValue(int position) {
        Lock l = Locks.read(this);
        try {
            int p = checkPosition(position);
            return Values.exportValue(layout()[p].type, stored(p));
        } finally {
            l.unlock();
        }
    }

    /** A copy of the value of an attribute, or null when it has none. */
    public Object getValue(String name) {
        Lock l = Locks.read(this);
        try {
            int p = position(name);
            return Values.exportValue(layout()[p].type, stored(p));
        } finally {
            l.unlock();
        }
    }

    private void appendState(StringBuilder b) {
        byte state = state();
        if ((state & CREATED) != 0) {
            b.append(" created");
        }
        if ((state & MODIFIED) != 0) {
            b.append(" modified");
        }
        if ((state & DELETED) != 0) {
            b.append(" deleted");
        }
    }

    /**
     * With {@code withValues}, the values too, for example
     * {@code Instance Part[id="p1"] created {name="bolt", weight=1.5}} (attributes without value
     * are left out).
     */
    public String toString(boolean withValues) {
        Lock l = Locks.read(this);
        try {
            StringBuilder b = new StringBuilder("Instance ").append(describe());
            appendState(b);
            if (withValues) {
                b.append(" {");
                boolean first = true;
                AttributeDef[] layout = layout();
                for (int i = 0, n = width(); i < n; i++) {
                    Object v = stored(i);
                    if (v != null) {
                        b.append(first ? "" : ", ").append(layout[i].name).append('=');
                        Values.format(b, layout[i], v);
                        first = false;
                    }
                }
                b.append('}');
            }
            return b.toString();
        } finally {
            l.unlock();
        }
    }

    /** For example {@code Instance Part[id="p1"] modified}. */
    @Override
    public String toString() {
        return toString(false);
    }
}
