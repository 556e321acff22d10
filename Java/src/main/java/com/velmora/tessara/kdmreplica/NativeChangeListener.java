package com.velmora.tessara.kdmreplica;

/**
 * A change listener that is a native function {@code function(context, event)}: for the native
 * bridge only, which calls the static members and registers {@link #deliver} and {@link #release}
 * when it starts. Java code uses {@link Replica#addChangeListener}.
 *
 * <p>Its context is released (the native function {@code releaser(context)}, when not 0) exactly
 * once, after it has been removed and no delivery to it runs any more: so native code may remove
 * it from inside its own function, or from another thread during a delivery, and its context
 * stays valid until the last delivery has returned. After its removal it hears nothing more.
 */
public final class NativeChangeListener implements ChangeListener {
    private final long function;
    private final long releaser;
    private final long context;
    /** Deliveries running now; removed; released (guarded by this). */
    private int active;
    private boolean removed;
    private boolean released;

    private NativeChangeListener(long function, long releaser, long context) {
        this.function = function;
        this.releaser = releaser;
        this.context = context;
    }

    @Override
    public void changed(ChangeEvent e) {
        synchronized (this) {
            if (removed) {
                return;
            }
            active++;
        }
        try {
            deliver(function, context, e.getKind().ordinal(), e.instances(), e.attributes());
        } finally {
            boolean last;
            synchronized (this) {
                last = --active == 0 && removed && !released;
                released |= last;
            }
            if (last) {
                free();
            }
        }
    }

    /** Hears nothing more; releases the context now, or when the last running delivery returns. */
    void detach() {
        boolean now;
        synchronized (this) {
            removed = true;
            now = active == 0 && !released;
            released |= now;
        }
        if (now) {
            free();
        }
    }

    private void free() {
        if (releaser != 0) {
            release(releaser, context);
        }
    }

    private static Changes of(Replica replica, String op) {
        if (replica == null) {
            throw new IllegalArgumentException(op + ": replica is null");
        }
        return replica.changes;
    }

    /** Sets the replica's one native handler (function 0 removes it), replacing the one before. */
    public static void set(Replica replica, long function, long context) {
        NativeChangeListener old = of(replica, "setChangeHandler")
                .replaceHandler(function == 0 ? null : new NativeChangeListener(function, 0, context));
        if (old != null) {
            old.detach();
        }
    }

    /** Adds a native listener whose context {@code releaser} releases once it is removed. */
    public static void add(Replica replica, long function, long releaser, long context) {
        if (function == 0) {
            throw new IllegalArgumentException("addChangeListener: the native function is null");
        }
        of(replica, "addChangeListener").add(new NativeChangeListener(function, releaser, context));
    }

    /** Removes the native listener of that context, if the replica has it. */
    public static void remove(Replica replica, long context) {
        ChangeListener gone = of(replica, "removeChangeListener")
                .remove(l -> l instanceof NativeChangeListener && ((NativeChangeListener) l).context == context);
        if (gone != null) {
            ((NativeChangeListener) gone).detach();
        }
    }

    /** Gives one event to the native function; registered by the native bridge. */
    private static native void deliver(long function, long context, int kind, Instance[] instances,
            String[] attributes);

    /** Releases a context; registered by the native bridge. */
    private static native void release(long releaser, long context);
}
