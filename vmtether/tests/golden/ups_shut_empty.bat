#!/bin/sh

exec '/usr/bin/hvshutdown' -hosts 'NO' -run true -loop 3 -sleep 15 -vms 'NO' -vmdelay 0 -vmhost 'NO'
