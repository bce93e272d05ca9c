/* Asks a window to close as a window manager does when its close button is clicked: the
   WM_DELETE_WINDOW message of the ICCCM. Xvfb runs no window manager to do it.
   Usage: pluginsetup-close-window WINDOW_ID
          pluginsetup-close-window --atoms   (makes the protocol's atoms exist and keeps them, until
                                               killed, as a window manager would: JUCE looks them up
                                               only when it starts, and a server without clients
                                               forgets its atoms) */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s WINDOW_ID | --atoms\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (strcmp (argv[1], "--atoms") == 0)
    {
        XSync (display, False);
        printf ("ready\n");
        fflush (stdout);
        pause();
        return 0;
    }

    const Window window = (Window) strtoul (argv[1], NULL, 0);
    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
