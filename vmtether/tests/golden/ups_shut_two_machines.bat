#!/bin/sh

exec '/usr/bin/hvshutdown' -hosts 'HV1','HV2' -run true -loop 3 -sleep 15 -vms 'SQL','WEB' -vmdelay 30,10 -vmhost 'HV2','HV1'
